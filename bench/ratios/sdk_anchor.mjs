// The JavaScript anchor of the transaction figures: each raw transaction of
// an input set read by @bsv/sdk (Transaction.fromHex for hex, fromBinary of
// the decoded Base64 otherwise), its outputs searched for the OP_RETURN record
// and the record parsed with JSON.parse. The set is txs.txt, or txs_<set>.txt
// when a set is named (b64, many). Prints "sdk_txdoc <transactions per
// second>", or "sdk_txdoc_<set> ..." for a named set.
// Usage: node sdk_anchor.mjs <inputs folder> [seconds] [set]
import { readFileSync } from 'node:fs'
import { sdk } from './sdk.mjs'

const { Transaction, Utils } = sdk
const folder = process.argv[2]
const seconds = Number(process.argv[3] ?? 1)
const suffix = process.argv[4] ? `_${process.argv[4]}` : ''
const lines = readFileSync(`${folder}/txs${suffix}.txt`, 'utf8').split('\n').filter((l) => l.length > 0)
const hexText = /^[0-9a-fA-F]+$/

function payloadOf (text) {
  const tx = text.length % 2 === 0 && hexText.test(text)
    ? Transaction.fromHex(text)
    : Transaction.fromBinary(Utils.toArray(text, 'base64'))
  for (const output of tx.outputs) {
    const chunks = output.lockingScript.chunks
    let at = 0
    if (chunks.length > at && chunks[at].op === 0) at++
    if (chunks.length <= at || chunks[at].op !== 0x6a) continue
    // After OP_RETURN the SDK keeps the rest of the script as one chunk's data;
    // the first push is read from those bytes.
    const data = chunks[at].data ?? (chunks[at + 1] && chunks[at + 1].data)
    if (!data) continue
    const text = Buffer.from(pushData(data)).toString('utf8')
    try {
      const payload = JSON.parse(text)
      if (payload && payload.protocol === 'ZPT-Parlo') return payload
    } catch {}
  }
  return null
}

// The first push of script bytes (already past OP_RETURN).
function pushData (bytes) {
  const op = bytes[0]
  if (op >= 1 && op <= 0x4b) return bytes.slice(1, 1 + op)
  if (op === 0x4c) return bytes.slice(2, 2 + bytes[1])
  if (op === 0x4d) return bytes.slice(3, 3 + (bytes[1] | (bytes[2] << 8)))
  if (op === 0x4e) return bytes.slice(5, 5 + (bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (bytes[4] << 24)))
  return []
}

let found = 0
for (const line of lines) if (payloadOf(line)) found++
if (found !== lines.length) {
  console.error(`only ${found} of ${lines.length} payloads found`)
  process.exit(1)
}
// CPU time, as the node's side counts it: waiting for a core is not work.
const cpuSeconds = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e6 }
let done = 0
const start = cpuSeconds()
let elapsed = 0
while (elapsed < seconds) {
  for (const line of lines) if (payloadOf(line)) done++
  elapsed = cpuSeconds() - start
}
console.log(`sdk_txdoc${suffix} ${(done / elapsed).toFixed(0)}`)
