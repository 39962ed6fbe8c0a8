// Strict reader of serialized transactions, in the plain form and in the
// extended form (which carries each input's spent amount and locking script).
// Every count and length is bounds-checked, and the bytes must be used exactly,
// so a truncated or padded transaction is refused instead of half-read.
import { createHash } from 'node:crypto'

export const MAX_MONEY = 21_000_000n * 100_000_000n
const MAX_ITEMS = 100_000

export class TxDecodeError extends Error {}

export function sha256d (bytes) {
  const once = createHash('sha256').update(bytes).digest()
  return createHash('sha256').update(once).digest()
}

// The txid: double SHA-256 of the plain serialization, byte-reversed, as hex.
export function txidOf (raw) {
  return Buffer.from(sha256d(raw)).reverse().toString('hex')
}

export function isHex (text) {
  return typeof text === 'string' && text.length % 2 === 0 && /^[0-9a-fA-F]*$/.test(text)
}

export function isTxid (text) {
  return typeof text === 'string' && /^[0-9a-fA-F]{64}$/.test(text)
}

class ByteReader {
  constructor (bytes) {
    this.bytes = bytes
    this.pos = 0
  }

  take (n) {
    if (n < 0 || this.pos + n > this.bytes.length) throw new TxDecodeError('unexpected end of data')
    const out = this.bytes.subarray(this.pos, this.pos + n)
    this.pos += n
    return out
  }

  u32 () {
    return Buffer.from(this.take(4)).readUInt32LE(0)
  }

  u64 () {
    return Buffer.from(this.take(8)).readBigUInt64LE(0)
  }

  varint () {
    const first = this.take(1)[0]
    let value
    if (first < 0xfd) return first
    if (first === 0xfd) value = BigInt(Buffer.from(this.take(2)).readUInt16LE(0))
    else if (first === 0xfe) value = BigInt(this.u32())
    else value = this.u64()
    if (value > BigInt(Number.MAX_SAFE_INTEGER)) throw new TxDecodeError('size out of range')
    return Number(value)
  }
}

function writeVarint (n) {
  if (n < 0xfd) return Buffer.from([n])
  if (n <= 0xffff) {
    const b = Buffer.alloc(3)
    b[0] = 0xfd
    b.writeUInt16LE(n, 1)
    return b
  }
  const b = Buffer.alloc(5)
  b[0] = 0xfe
  b.writeUInt32LE(n, 1)
  return b
}

function u32le (n) {
  const b = Buffer.alloc(4)
  b.writeUInt32LE(n, 0)
  return b
}

function u64le (n) {
  const b = Buffer.alloc(8)
  b.writeBigUInt64LE(n, 0)
  return b
}

// The plain serialization of a parsed transaction (drops the extended fields).
export function serializePlain (tx) {
  const parts = [u32le(tx.version), writeVarint(tx.inputs.length)]
  for (const input of tx.inputs) {
    parts.push(Buffer.from(input.prevTxid, 'hex').reverse(), u32le(input.vout))
    parts.push(writeVarint(input.script.length), input.script, u32le(input.sequence))
  }
  parts.push(writeVarint(tx.outputs.length))
  for (const output of tx.outputs) {
    parts.push(u64le(output.satoshis), writeVarint(output.script.length), output.script)
  }
  parts.push(u32le(tx.lockTime))
  return new Uint8Array(Buffer.concat(parts))
}

function isExtendedForm (bytes) {
  return bytes.length >= 10 && bytes[4] === 0 && bytes[5] === 0 && bytes[6] === 0 &&
    bytes[7] === 0 && bytes[8] === 0 && bytes[9] === 0xef
}

// Parses bytes into {version, inputs, outputs, lockTime, extended, raw, txid}.
// Input: {prevTxid, vout, script, sequence, source?: {satoshis, script}};
// output: {satoshis (BigInt), script}. Throws TxDecodeError.
export function parseTx (bytes) {
  const r = new ByteReader(bytes)
  const extended = isExtendedForm(bytes)
  const version = r.u32()
  if (extended) r.take(6)
  const inputCount = r.varint()
  if (inputCount > MAX_ITEMS) throw new TxDecodeError('too many inputs')
  const inputs = []
  for (let i = 0; i < inputCount; i++) {
    const prevTxid = Buffer.from(r.take(32)).reverse().toString('hex')
    const vout = r.u32()
    const script = r.take(r.varint())
    const sequence = r.u32()
    const input = { prevTxid, vout, script, sequence }
    if (extended) input.source = { satoshis: r.u64(), script: r.take(r.varint()) }
    inputs.push(input)
  }
  const outputCount = r.varint()
  if (outputCount > MAX_ITEMS) throw new TxDecodeError('too many outputs')
  const outputs = []
  for (let i = 0; i < outputCount; i++) {
    const satoshis = r.u64()
    outputs.push({ satoshis, script: r.take(r.varint()) })
  }
  const lockTime = r.u32()
  if (r.pos !== bytes.length) throw new TxDecodeError('data after the end of the transaction')
  const tx = { version, inputs, outputs, lockTime, extended }
  tx.raw = extended ? serializePlain(tx) : bytes
  tx.txid = txidOf(tx.raw)
  return tx
}

// Parses a hex text; bad hex is a decode error like a bad transaction.
export function parseTxHex (hex) {
  if (!isHex(hex) || hex.length === 0) throw new TxDecodeError('not hex')
  return parseTx(new Uint8Array(Buffer.from(hex, 'hex')))
}
