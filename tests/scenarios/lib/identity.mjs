// Identity certificates as the house issues them, built with @bsv/sdk: the
// seal, the signed "VN-Identity" record, the 1Sat inscription that carries it
// to the subject's ordinals address (in a transaction that also pays the
// identity watch) or the watch record that sends that address 1 satoshi, and
// revocations written to the watch as OP_RETURN records.
import { createHash } from 'node:crypto'
import { createRequire } from 'node:module'
import { opReturnScript, recordJson } from './chat_records.mjs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { BSM, LockingScript, P2PKH, PrivateKey, Transaction, Utils } = require('@bsv/sdk')

const sha256 = data => createHash('sha256').update(data).digest('hex')
const lower = s => String(s ?? '').toLowerCase()
const nowSeconds = () => Math.floor(Date.now() / 1000)

export const HOUSE = 'Corvel Org'

// The seal text of the kinds these tests issue (no referee fields).
export function sealText (record) {
  switch (record.kind) {
    case 'id_age': return `${record.dob_sub}\n${record.dob_arc}\n${record.dob_age}`
    case 'id_addr': return `${record.cty_sub}\n${record.cty_arc}`
    case 'id_photo': return 'yes'
    case 'id_bank': return record.bank
    case 'id_paypal': return record.email
    default: return ''
  }
}

function preimage (record) {
  const payload = record.type === 'id_revoke'
    ? [record.origin, record.kind, record.subject].map(lower).join('|')
    : [record.kind, record.subject, record.subject_handle, record.house, record.issuer_name, record.seal].map(lower).join('|')
  return ['VN1', record.type, lower(record.location), lower(record.handle), lower(record.actor), String(record.ts), payload].join('|')
}

// Signs the record as `signer` ({handle, identity}); the key goes under
// `keyName` ("pubkey", or the other name signed records may use, "publicKey").
export function signIdentity (record, signer, domain, keyName = 'pubkey') {
  record.handle = signer.handle
  record.actor = signer.handle
  record.paymail = `${signer.handle}@${domain}`
  record[keyName] = signer.identity.toPublicKey().toString()
  record.sig = BSM.sign(Utils.toArray(preimage(record), 'utf8'), signer.identity)
  return record
}

// An "id_issue" record of the kind with its data fields, sealed (or given a
// wrong seal) and signed by the issuer.
export function certificate ({ kind, fields, subject, subjectHandle, issuer, domain, ts = nowSeconds(), badSeal = false, keyName }) {
  const record = {
    protocol: 'VN-Identity',
    type: 'id_issue',
    location: 'ident',
    house: HOUSE,
    kind,
    subject,
    subject_handle: subjectHandle,
    issuer_name: 'Test Desk',
    ts,
    ...fields
  }
  record.seal = sha256(badSeal ? 'something else' : sealText(record))
  return signIdentity(record, issuer, domain, keyName)
}

function push (bytes) {
  const b = Buffer.from(bytes)
  if (b.length <= 75) return Buffer.concat([Buffer.from([b.length]), b])
  if (b.length <= 0xff) return Buffer.concat([Buffer.from([0x4c, b.length]), b])
  return Buffer.concat([Buffer.from([0x4d, b.length & 0xff, b.length >> 8]), b])
}

// P2PKH to the address followed by the ordinal envelope of the JSON text.
function inscriptionScript (address, text) {
  const lock = Buffer.from(new P2PKH().lock(address).toHex(), 'hex')
  const envelope = Buffer.concat([
    Buffer.from([0x00, 0x63]), push(Buffer.from('ord')), Buffer.from([0x51]), push(Buffer.from('application/json')),
    Buffer.from([0x00]), push(Buffer.from(text, 'utf8')), Buffer.from([0x68])
  ])
  return LockingScript.fromHex(Buffer.concat([lock, envelope]).toString('hex'))
}

async function fundedTx (control, sats) {
  const key = PrivateKey.fromRandom()
  const coin = await control.fund(key.toAddress(), sats)
  const tx = new Transaction()
  tx.addInput({ sourceTransaction: Transaction.fromHex(coin.hex), sourceOutputIndex: coin.vout, unlockingScriptTemplate: new P2PKH().unlock(key) })
  return tx
}

// Inscribes the record on a 1-satoshi output to the holder's address in a
// transaction that pays the identity watch 1 satoshi. Gives {txid, hex}.
export async function inscribeCertificate (control, { record, holder, watch }) {
  const tx = await fundedTx(control, 3000)
  tx.addOutput({ satoshis: 1, lockingScript: inscriptionScript(holder, recordJson(record)) })
  tx.addOutput({ satoshis: 1, lockingScript: new P2PKH().lock(watch) })
  await tx.sign()
  const { txid } = await control.inject(tx.toHex())
  return { txid, hex: tx.toHex() }
}

// Writes the record as an OP_RETURN record in a transaction that sends
// 1 satoshi to the holder's address and pays the identity watch 1 satoshi.
export async function writeCertificate (control, { record, holder, watch }) {
  const tx = await fundedTx(control, 3000)
  tx.addOutput({ satoshis: 1, lockingScript: new P2PKH().lock(holder) })
  tx.addOutput({ satoshis: 1, lockingScript: new P2PKH().lock(watch) })
  tx.addOutput({ satoshis: 0, lockingScript: LockingScript.fromHex(opReturnScript(recordJson(record))) })
  await tx.sign()
  return (await control.inject(tx.toHex())).txid
}

// Spends output 0 of the certificate transaction with the holder's key.
export async function spendCertificate (control, { cert, holderKey, to }) {
  const tx = new Transaction()
  const fee = await fundedTx(control, 2000)
  tx.addInput({ sourceTransaction: Transaction.fromHex(cert.hex), sourceOutputIndex: 0, unlockingScriptTemplate: new P2PKH().unlock(holderKey) })
  tx.addInput(fee.inputs[0])
  tx.addOutput({ satoshis: 1, lockingScript: new P2PKH().lock(to) })
  await tx.sign()
  return (await control.inject(tx.toHex())).txid
}

// A revocation of the certificate transaction, signed by the architect and
// written to the identity watch.
export async function revokeCertificate (control, { certTxid, kind, subject, architect, domain, watch, ts = nowSeconds() + 1, keyName }) {
  const record = signIdentity({ protocol: 'VN-Identity', type: 'id_revoke', location: 'ident', origin: `${certTxid}_0`, kind, subject, ts }, architect, domain, keyName)
  const tx = await fundedTx(control, 3000)
  tx.addOutput({ satoshis: 1, lockingScript: new P2PKH().lock(watch) })
  tx.addOutput({ satoshis: 0, lockingScript: LockingScript.fromHex(opReturnScript(recordJson(record))) })
  await tx.sign()
  return (await control.inject(tx.toHex())).txid
}
