// Chat records as another user's node writes them, built independently of VNS
// with @bsv/sdk and node:crypto: the signed text, the Bitcoin Signed Message
// signature by the identity key, the sealed channel text, the direct-message
// envelope (BIE1 wraps) and the sealed names; and paid record transactions
// injected into the fake network's ledger.
import { createHash, createCipheriv, randomBytes } from 'node:crypto'
import { createRequire } from 'node:module'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { BSM, ECIES, HD, LockingScript, Mnemonic, P2PKH, PrivateKey, PublicKey, Transaction, Utils } =
  require('@bsv/sdk')

// The built-in seal label of VNS (the fake's settings keep it).
export const SEAL_LABEL = 'VelkoNode-seal-key-1'
export const MESSAGE_FEE_SATS = 1000

const sha256 = data => createHash('sha256').update(data).digest()

// A user of the test world: an identity key (signs records, published in the
// fake's PKI) and an encryption key (published as "enc_pub").
export function testUser (handle) {
  const identity = PrivateKey.fromString(sha256(`identity ${handle}`).toString('hex'), 'hex')
  const encryption = PrivateKey.fromString(sha256(`encryption ${handle}`).toString('hex'), 'hex')
  return {
    handle,
    identity,
    identityPub: identity.toPublicKey().toString(),
    encryption,
    encPub: encryption.toPublicKey().toString()
  }
}

// The encryption public key a wallet's words give (m/44'/236'/101'/0/0).
export function walletEncryptionPub (words) {
  const root = HD.fromSeed(Mnemonic.fromString(words).toSeed(''))
  return root.derive("m/44'/236'/101'/0/0").privKey.toPublicKey().toString()
}

// AES-256-CBC with a fresh IV, as lower-case hex of IV and ciphertext.
function aesHex (text, key) {
  const iv = randomBytes(16)
  const cipher = createCipheriv('aes-256-cbc', key, iv)
  return Buffer.concat([iv, cipher.update(Buffer.from(text, 'utf8')), cipher.final()]).toString('hex')
}

export function sealText (text, label = SEAL_LABEL) {
  return aesHex(text, sha256(label))
}

const clean = h => h.trim().replace(/^[@$]/, '').trim()
const lower = s => s.replace(/[A-Z]/g, c => c.toLowerCase())

// The signed text of a record: the chat types sign a digest of their text, an
// admin claim its join fee with 8 decimals, a lock its wrapped token, the
// other types their "enc_pub".
export function signingPreimage (record) {
  const channel = record.channel || record.location || ''
  let payload
  if (record.type === 'react') {
    payload = `${lower(record.root)}|${record.emoji}`
  } else if (record.type === 'message' || record.type === 'thread_reply') {
    let joined = ''
    for (let i = 1; i <= 8; i++) if (typeof record[`pmessage${i}`] === 'string') joined += record[`pmessage${i}`]
    if (joined === '' && typeof record.pmessage === 'string') joined = record.pmessage
    payload = sha256(Buffer.from(joined, 'utf8')).toString('hex')
  } else if (record.type === 'admin_claim') {
    payload = record.join_fee !== undefined ? Number(record.join_fee).toFixed(8) : ''
  } else if (record.type === 'channel_lock') {
    payload = lower(record.token ?? '')
  } else {
    payload = lower(record.enc_pub ?? '')
  }
  return ['VN1', record.type.trim(), lower(channel.trim()), lower(clean(record.handle)),
    lower(clean(record.actor)), String(record.ts), payload].join('|')
}

// Adds "actor", "paymail", "pubkey" and "sig" for the signer's identity key.
export function signRecord (record, signer, paymailDomain) {
  record.actor = record.handle
  if (paymailDomain) record.paymail = `${record.handle}@${paymailDomain}`
  record.pubkey = signer.identityPub
  record.sig = BSM.sign(Utils.toArray(signingPreimage(record), 'utf8'), signer.identity)
  return record
}

// Replaces the identity fields by their sealed forms and adds "who_v" 1.
export function sealNames (record) {
  delete record.name
  delete record.surname
  for (const field of ['handle', 'actor', 'paymail', 'to_handle', 'pubkey', 'enc_pub', 'location']) {
    if (typeof record[field] !== 'string') continue
    if (record[field] === '') delete record[field]
    else record[field] = sealText(record[field])
  }
  record.who_v = 1
  return record
}

const nowSeconds = () => Math.floor(Date.now() / 1000)

// A channel message or thread reply, sealed and signed as the record builder
// leaves it.
export function channelMessage (sender, { text, location, ts = nowSeconds(), root, paymailDomain }) {
  const record = {
    protocol: 'ZPT-Parlo',
    type: root ? 'thread_reply' : 'message',
    location,
    ts,
    handle: sender.handle,
    pmessage1: sealText(text),
    enc_v: 3
  }
  if (root) record.root = root
  return sealNames(signRecord(record, sender, paymailDomain))
}

// A reaction as the "react" command writes it (names are not sealed).
export function reactRecord (sender, { root, emoji, location, ts = nowSeconds(), paymailDomain }) {
  const record = { protocol: 'ZPT-Parlo', type: 'react', location, handle: sender.handle, root, emoji, ts, enc_v: 0 }
  return signRecord(record, sender, paymailDomain)
}

// A direct message for the holder of `toEncPub`, in the envelope form; an
// admin notice names its channel in `location`.
export function directMessage (sender, { to, toEncPub, text, ts = nowSeconds(), notice, location = '', paymailDomain }) {
  const messageKey = randomBytes(32)
  const wrap = pub => Utils.toHex(ECIES.electrumEncrypt([...messageKey], PublicKey.fromString(pub)))
  const record = {
    protocol: 'ZPT-Parlo',
    type: 'whisper',
    location,
    ts,
    handle: sender.handle,
    to_handle: to,
    pmessage1: aesHex(text, messageKey),
    enc_v: 2,
    enc_pub: sender.encPub,
    wrap_to: wrap(toEncPub),
    wrap_me: wrap(sender.encPub)
  }
  if (notice) record.notice = notice
  return sealNames(signRecord(record, sender, paymailDomain))
}

// Compact JSON with the keys in sorted order, as records go on the chain.
export function recordJson (record) {
  const sorted = Object.fromEntries(Object.keys(record).sort().map(k => [k, record[k]]))
  return JSON.stringify(sorted)
}

// OP_FALSE OP_RETURN and one push of the data.
export function opReturnScript (data) {
  const bytes = Buffer.from(data, 'utf8')
  let push
  if (bytes.length <= 75) push = Buffer.from([bytes.length])
  else if (bytes.length <= 0xff) push = Buffer.from([0x4c, bytes.length])
  else push = Buffer.from([0x4d, bytes.length & 0xff, bytes.length >> 8])
  return Buffer.concat([Buffer.from([0x00, 0x6a]), push, bytes]).toString('hex')
}

// A transaction that pays `sats` (the message fee unless given) to each
// address and carries the record, built from a fresh faucet coin and injected
// into the fake's ledger. The `control` is the fake's control client
// (lib/fakenet.mjs). Gives the txid.
export async function injectRecord (control, addresses, record, { sats = MESSAGE_FEE_SATS } = {}) {
  const key = PrivateKey.fromRandom()
  const script = opReturnScript(typeof record === 'string' ? record : recordJson(record))
  const coin = await control.fund(key.toAddress(), sats * addresses.length + 1000 + script.length)
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  for (const address of addresses) tx.addOutput({ satoshis: sats, lockingScript: new P2PKH().lock(address) })
  tx.addOutput({ satoshis: 0, lockingScript: LockingScript.fromHex(script) })
  await tx.sign()
  return (await control.inject(tx.toHex())).txid
}
