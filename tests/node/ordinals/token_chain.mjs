// Builds BSV-20 token transactions in a running fake network for the C++
// tests of the deploy walk: inscriptions that spend earlier inscribed outputs
// with the owners' keys. Usage: node token_chain.mjs <fake base URL>, with
// JSON on standard input:
//   {"owners": [name, ...],
//    "txs": [{"spend": [[tx index, vout], ...],
//             "outputs": [{"owner": name, "body": {...}} | {"owner": name, "sats": n}]}]}
// A body text "$i_v" stands for the outpoint of output v of transaction i. An
// output may name a plain "address" instead of an owner (it is then never
// spent here), and a "type" with a text body for an inscription other than
// BSV-20.
// Each transaction also spends a fresh faucet coin for its fee. Output: one
// JSON line {"addresses": {name: address}, "hash160s": {name: hex}, "txids": [...]}.
import { createRequire } from 'node:module'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { LockingScript, P2PKH, PrivateKey, Transaction, Utils } = require('@bsv/sdk')

const base = process.argv[2]

async function control (path, body) {
  const res = await fetch(`${base}/__control${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body)
  })
  const json = await res.json()
  if (res.status !== 200) throw new Error(`${path}: ${res.status} ${JSON.stringify(json)}`)
  return json
}

const push = bytes => {
  if (bytes.length <= 75) return [bytes.length, ...bytes]
  if (bytes.length <= 255) return [0x4c, bytes.length, ...bytes]
  return [0x4d, bytes.length & 0xff, bytes.length >> 8, ...bytes]
}
const utf8 = s => Array.from(Buffer.from(s, 'utf8'))

function inscribed (owner, body, type = 'application/bsv-20') {
  const content = typeof body === 'string' ? body : JSON.stringify(body)
  const envelope = [0x00, 0x63, ...push(utf8('ord')), 0x51, ...push(utf8(type)),
    0x00, ...push(utf8(content)), 0x68]
  return LockingScript.fromBinary([...new P2PKH().lock(owner).toBinary(), ...envelope])
}

// Replaces "$i_v" texts inside a body by the outpoints they name.
function resolved (value, txids) {
  if (typeof value === 'string') {
    const m = /^\$(\d+)_(\d+)$/.exec(value)
    return m === null ? value : `${txids[Number(m[1])]}_${m[2]}`
  }
  if (Array.isArray(value)) return value.map(v => resolved(v, txids))
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolved(v, txids)]))
  }
  return value
}

let input = ''
for await (const chunk of process.stdin) input += chunk
const plan = JSON.parse(input)
const keys = {}
const addresses = {}
const hash160s = {}
for (const name of plan.owners) {
  keys[name] = PrivateKey.fromString(Buffer.from(`token owner ${name}`.padEnd(32, '.')).subarray(0, 32).toString('hex'), 'hex')
  addresses[name] = keys[name].toAddress()
  hash160s[name] = Utils.toHex(keys[name].toPublicKey().toHash())
}
const made = [] // {tx, owners per output}
const txids = []
for (const txPlan of plan.txs) {
  const payer = PrivateKey.fromRandom()
  const coin = await control('/fund', { address: payer.toAddress(), sats: 5000 })
  const tx = new Transaction()
  for (const [index, vout] of txPlan.spend ?? []) {
    const prev = made[index]
    tx.addInput({
      sourceTransaction: prev.tx,
      sourceOutputIndex: vout,
      unlockingScriptTemplate: new P2PKH().unlock(keys[prev.owners[vout]])
    })
  }
  tx.addInput({ sourceTransaction: Transaction.fromHex(coin.hex), sourceOutputIndex: coin.vout, unlockingScriptTemplate: new P2PKH().unlock(payer) })
  for (const out of txPlan.outputs) {
    const to = out.address ?? addresses[out.owner]
    const lockingScript = out.body !== undefined ? inscribed(to, resolved(out.body, txids), out.type) : new P2PKH().lock(to)
    tx.addOutput({ satoshis: out.sats ?? 1, lockingScript })
  }
  await tx.sign()
  const injected = await control('/inject', { hex: tx.toHex() })
  made.push({ tx, owners: txPlan.outputs.map(o => o.owner) })
  txids.push(injected.txid)
}
process.stdout.write(`${JSON.stringify({ addresses, hash160s, txids })}\n`)
