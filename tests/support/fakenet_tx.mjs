// Builds signed transactions with chosen outputs in a running fake network,
// for the C++ tests of the chain-data clients. Usage:
//   node fakenet_tx.mjs <fake base URL>   (JSON on standard input)
// Input: [{"outputs": [{"address", "sats"} | {"script": hex, "sats"?}]}, ...]; each
// transaction spends a fresh coin from the faucet, its surplus is the fee.
// Output: one JSON line, [{"txid", "hex"}, ...] in input order.
import { createRequire } from 'node:module'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { LockingScript, P2PKH, PrivateKey, Transaction } = require('@bsv/sdk')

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

async function build (request) {
  const key = PrivateKey.fromRandom()
  let payable = 0
  let scriptBytes = 0
  for (const out of request.outputs) {
    if (out.script !== undefined) scriptBytes += out.script.length / 2
    payable += out.sats ?? 0
  }
  const coin = await control('/fund', { address: key.toAddress(), sats: payable + 1000 + scriptBytes })
  const tx = new Transaction()
  tx.addInput({
    sourceTransaction: Transaction.fromHex(coin.hex),
    sourceOutputIndex: coin.vout,
    unlockingScriptTemplate: new P2PKH().unlock(key)
  })
  for (const out of request.outputs) {
    if (out.script !== undefined) tx.addOutput({ satoshis: out.sats ?? 0, lockingScript: LockingScript.fromHex(out.script) })
    else tx.addOutput({ satoshis: out.sats, lockingScript: new P2PKH().lock(out.address) })
  }
  await tx.sign()
  const injected = await control('/inject', { hex: tx.toHex() })
  return { txid: injected.txid, hex: tx.toHex() }
}

let input = ''
for await (const chunk of process.stdin) input += chunk
const made = []
for (const request of JSON.parse(input)) made.push(await build(request))
process.stdout.write(`${JSON.stringify(made)}\n`)
