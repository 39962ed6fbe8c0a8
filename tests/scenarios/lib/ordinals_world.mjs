// Ordinals in the fake network's ledger for scenario tests: inscriptions sent
// to an address, the index's answers for an address or an outpoint replaced,
// channel-lock tokens, the wallet's ordinals receive address and what VNS
// wrote into its holdings snapshot.
import { createCipheriv, createHash, randomBytes } from 'node:crypto'
import { readdirSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { inscriptionScript, mapScript } from '../../fakenet/services/ordinals.mjs'
import { dataFolder } from './trel.mjs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { HD, LockingScript, Mnemonic, P2PKH, PrivateKey, Transaction } = require('@bsv/sdk')

// However many requests a test makes, each meets the replaced answer.
const ALWAYS = 100000

// One signed transaction to `address` from a fresh funded key, not yet on
// the ledger: the inscriptions ({type, body, sats}, or {map, sats} for an
// output tagged with MAP fields) first, then `plain` plain coins of
// `plainSats` each. Gives {txid, hex}.
export async function buildOutputs (fake, address, inscriptions, { plain = 0, plainSats = 1000 } = {}) {
  const key = PrivateKey.fromRandom()
  const total = inscriptions.reduce((sum, i) => sum + i.sats, 0) + plain * plainSats
  const coin = await fake.control.fund(key.toAddress(), total + 20000)
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  for (const { type, body, map, sats } of inscriptions) {
    const script = map ? mapScript(address, map) : inscriptionScript(address, type, body)
    tx.addOutput({ satoshis: sats, lockingScript: LockingScript.fromBinary(Array.from(script)) })
  }
  for (let i = 0; i < plain; i++) tx.addOutput({ satoshis: plainSats, lockingScript: new P2PKH().lock(address) })
  tx.addOutput({ satoshis: 10000, lockingScript: new P2PKH().lock(key.toAddress()) })
  await tx.sign()
  return { txid: tx.id('hex'), hex: tx.toHex() }
}

// buildOutputs, injected and mined. Gives its txid.
export async function injectOutputs (fake, address, inscriptions, options = {}) {
  const { hex } = await buildOutputs(fake, address, inscriptions, options)
  const { txid } = await fake.control.inject(hex)
  await fake.control.confirm()
  return txid
}

// The index's own entries of the address's unspent txo list.
export async function indexEntries (fake, address) {
  const res = await fetch(`${fake.settings.ordinals.api_base}/txos/address/${address}/unspent?limit=1000`)
  if (res.status !== 200) throw new Error(`the index answered ${res.status}`)
  return res.json()
}

export const txoListPath = address => `/ordinals/api/txos/address/${address}/unspent`
export const txoPath = id => `/ordinals/api/txos/${id}`

// From now on every request under `route` (a path) is answered with `what`:
// an HTTP status, or {status, body, delayMs}.
export async function serveAlways (fake, route, what) {
  await fake.control.failNext(route, what, ALWAYS)
}

// The txid that spent the output "txid_vout" in the ledger, or null.
export async function outputSpender (fake, id) {
  const [txid, vout] = id.split('_')
  return (await fake.control.tx(txid)).outputs.find(o => o.vout === Number(vout)).spentBy
}

// The channel-lock token of an item, wrapped as lock records carry it.
export function wrapLockToken (fake, item) {
  const key = createHash('sha256').update(fake.settings.lock_wrap_label ?? 'VelkoNode-chlock-wrap-1').digest()
  const iv = randomBytes(16)
  const cipher = createCipheriv('aes-256-cbc', key, iv)
  return Buffer.concat([iv, cipher.update(item, 'utf8'), cipher.final()]).toString('hex')
}

// The wallet's first ordinals receive address, m/44'/236'/5'/0/0.
export function ordinalsAddress (words) {
  return HD.fromSeed(Mnemonic.fromString(words).toSeed(''))
    .derive("m/44'/236'/5'/0/0").privKey.toPublicKey().toAddress()
}

// The "gone" entries of every holdings snapshot VNS wrote.
export function snapshotGone (vns) {
  const folder = path.join(dataFolder(vns), 'ord_snap')
  let files = []
  try {
    files = readdirSync(folder)
  } catch {
    return []
  }
  return files.filter(f => f.endsWith('.json') && !/_(spent|change)\.json$/.test(f))
    .flatMap(f => JSON.parse(readFileSync(path.join(folder, f), 'utf8')).gone ?? [])
}
