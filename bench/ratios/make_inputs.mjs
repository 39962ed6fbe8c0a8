// Writes the inputs both sides of the ratio benchmark read, once:
//   txs.txt      10,000 raw transactions shaped like the network's record
//                transactions (P2PKH inputs, a payment, the OP_FALSE OP_RETURN
//                record, change), one a line, hex and Base64 alternating;
//   txs_b64.txt  10,000 such transactions, nine in ten as Base64 answers,
//                whose records carry Base64 text bodies (attachments and
//                blobs of 100 to 3,000 bytes) instead of short sentences;
//   txs_many.txt 1,000 transactions paying 50 to 500 P2PKH outputs with the
//                record among them at a random place, hex and Base64
//                alternating;
//   records.tsv  2,000 channel messages of 16 signers signed by @bsv/sdk:
//                pubkey hex, signed digest hex, compact r|s hex, record JSON;
//   coins.tsv    1,000 coins of 4 keys to build payments from: key hex,
//                txid, vout, sats.
// Usage: node make_inputs.mjs <folder>
import { createHash } from 'node:crypto'
import { mkdirSync, writeFileSync } from 'node:fs'
import { sdk } from './sdk.mjs'

const { BSM, PrivateKey, Utils } = sdk
const folder = process.argv[2]
if (!folder) {
  console.error('usage: node make_inputs.mjs <folder>')
  process.exit(2)
}
mkdirSync(folder, { recursive: true })

const sha256 = (text) => createHash('sha256').update(text).digest()
const keyOf = (seed) => PrivateKey.fromString(sha256(seed).toString('hex'), 'hex')

// A deterministic byte stream, so that every run writes the same inputs.
let counter = 0
function bytes (n) {
  const out = []
  while (out.length < n) out.push(...sha256(`bench bytes ${counter++}`))
  return Buffer.from(out.slice(0, n))
}
const pick = (n) => bytes(4).readUInt32LE(0) % n

function varint (n) {
  if (n < 0xfd) return Buffer.from([n])
  if (n <= 0xffff) { const b = Buffer.alloc(3); b[0] = 0xfd; b.writeUInt16LE(n, 1); return b }
  const b = Buffer.alloc(5); b[0] = 0xfe; b.writeUInt32LE(n, 1); return b
}
function push (data) {
  if (data.length < 0x4c) return Buffer.concat([Buffer.from([data.length]), data])
  if (data.length <= 0xff) return Buffer.concat([Buffer.from([0x4c, data.length]), data])
  const b = Buffer.alloc(3); b[0] = 0x4d; b.writeUInt16LE(data.length, 1)
  return Buffer.concat([b, data])
}
const u32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n >>> 0); return b }
const u64 = (n) => { const b = Buffer.alloc(8); b.writeBigUInt64LE(BigInt(n)); return b }
const p2pkh = (h160) => Buffer.concat([Buffer.from([0x76, 0xa9, 0x14]), h160, Buffer.from([0x88, 0xac])])

const words = ['good', 'morning', 'everyone', 'anyone', 'up', 'for', 'a', 'game', 'later', 'the',
  'channel', 'is', 'quiet', 'today', 'see', 'you', 'at', 'nine', 'thanks', 'again']
function sentence () {
  const n = 3 + pick(30)
  const out = []
  for (let i = 0; i < n; i++) out.push(words[pick(words.length)])
  return out.join(' ')
}

// Records: channel messages as the messenger signs them.
const signers = []
for (let i = 0; i < 16; i++) {
  const key = keyOf(`bench signer ${i}`)
  signers.push({ key, handle: `user${i}`, pub: key.toPublicKey().toString() })
}
// A channel message of the signer as the messenger writes it, before its signature.
const channelMessage = (s, ts, pmessage) => ({
  protocol: 'ZPT-Parlo',
  type: 'message',
  channel: 'General',
  handle: s.handle,
  actor: s.handle,
  ts,
  pmessage,
  pubkey: s.pub
})
const recordLines = []
const payloads = []
for (let n = 0; n < 2000; n++) {
  const s = signers[n % signers.length]
  const record = channelMessage(s, 1700000000 + n, sentence())
  const digestText = createHash('sha256').update(record.pmessage).digest('hex')
  const preimage = `VN1|message|general|${s.handle}|${s.handle}|${record.ts}|${digestText}`
  const message = Utils.toArray(preimage, 'utf8')
  record.sig = BSM.sign(message, s.key)
  const compact = Buffer.from(record.sig, 'base64').subarray(1)
  const digest = Buffer.from(BSM.magicHash(message))
  recordLines.push([s.pub, digest.toString('hex'), compact.toString('hex'), JSON.stringify(record)].join('\t'))
  payloads.push(JSON.stringify(record))
}
writeFileSync(`${folder}/records.tsv`, recordLines.join('\n') + '\n')

// Transactions: 1 to 3 inputs, then the outputs `makeOutputs` gives.
function rawTx (makeOutputs) {
  const inputs = 1 + (pick(10) < 7 ? 0 : pick(10) < 8 ? 1 : 2)
  const parts = [u32(1), varint(inputs)]
  for (let i = 0; i < inputs; i++) {
    const der = Buffer.concat([Buffer.from([0x30, 0x44, 0x02, 0x20]), bytes(32),
      Buffer.from([0x02, 0x20]), bytes(32), Buffer.from([0x41])])
    const pub = Buffer.concat([Buffer.from([2 + pick(2)]), bytes(32)])
    const script = Buffer.concat([push(der), push(pub)])
    parts.push(bytes(32), u32(pick(4)), varint(script.length), script, u32(0xffffffff))
  }
  const outputs = makeOutputs()
  parts.push(varint(outputs.length))
  for (const [sats, script] of outputs) parts.push(u64(sats), varint(script.length), script)
  parts.push(u32(0))
  return Buffer.concat(parts)
}
const recordOutput = (text) => [0, Buffer.concat([Buffer.from([0x00, 0x6a]), push(Buffer.from(text, 'utf8'))])]
const payment = () => [1000 + pick(100000), p2pkh(bytes(20))]

// Payment, record, change.
const txLines = []
for (let n = 0; n < 10000; n++) {
  const raw = rawTx(() => [[1, p2pkh(bytes(20))], recordOutput(payloads[n % payloads.length]), payment()])
  txLines.push(n % 2 === 0 ? raw.toString('hex') : raw.toString('base64'))
}
writeFileSync(`${folder}/txs.txt`, txLines.join('\n') + '\n')

// Coins: four keys, as coin gathering hands them over.
const coinLines = []
const keys = [0, 1, 2, 3].map((i) => sha256(`bench payer ${i}`).toString('hex'))
for (let i = 0; i < 1000; i++) {
  coinLines.push([keys[i % 4], bytes(32).toString('hex'), i % 3, 1000].join('\t'))
}
writeFileSync(`${folder}/coins.tsv`, coinLines.join('\n') + '\n')

// Records whose bodies are Base64 text, in answers that are mostly Base64.
const b64Lines = []
for (let n = 0; n < 10000; n++) {
  const s = signers[n % signers.length]
  const record = channelMessage(s, 1700000000 + n, bytes(100 + pick(2901)).toString('base64'))
  record.sig = bytes(65).toString('base64')
  const raw = rawTx(() => [[1, p2pkh(bytes(20))], recordOutput(JSON.stringify(record)), payment()])
  b64Lines.push(n % 10 === 0 ? raw.toString('hex') : raw.toString('base64'))
}
writeFileSync(`${folder}/txs_b64.txt`, b64Lines.join('\n') + '\n')

// Many payments with the record somewhere among them.
const manyLines = []
for (let n = 0; n < 1000; n++) {
  const raw = rawTx(() => {
    const outputs = []
    const count = 50 + pick(451)
    for (let i = 0; i < count; i++) outputs.push(payment())
    outputs.splice(pick(count + 1), 0, recordOutput(payloads[n % payloads.length]))
    return outputs
  })
  manyLines.push(n % 2 === 0 ? raw.toString('hex') : raw.toString('base64'))
}
writeFileSync(`${folder}/txs_many.txt`, manyLines.join('\n') + '\n')
console.log(`inputs written to ${folder}`)
