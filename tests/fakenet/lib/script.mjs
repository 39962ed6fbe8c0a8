// Readers of locking scripts: the P2PKH owner address, OP_RETURN pushes, the
// 1Sat ordinal inscription envelope, the script hash the indexers key on, and
// the ASM text. Scripts are untrusted bytes: every reader tolerates garbage.
import { createHash } from 'node:crypto'
import { Script, Utils } from '@bsv/sdk'

const P2PKH_HEAD = [0x76, 0xa9, 0x14]
const P2PKH_TAIL = [0x88, 0xac]

function p2pkhHashAt (script, at) {
  if (script.length < at + 25) return null
  for (let i = 0; i < 3; i++) if (script[at + i] !== P2PKH_HEAD[i]) return null
  if (script[at + 23] !== P2PKH_TAIL[0] || script[at + 24] !== P2PKH_TAIL[1]) return null
  return script.subarray(at + 3, at + 23)
}

export function addressFromHash160 (hash160) {
  return Utils.toBase58Check(Array.from(hash160), [0])
}

// The 20-byte key hash of a mainnet P2PKH address, or null when the text is not one.
export function hash160FromAddress (address) {
  if (typeof address !== 'string' || !/^[1-9A-HJ-NP-Za-km-z]{26,35}$/.test(address)) return null
  try {
    const { prefix, data } = Utils.fromBase58Check(address)
    if (prefix.length !== 1 || prefix[0] !== 0 || data.length !== 20) return null
    return Uint8Array.from(data)
  } catch {
    return null
  }
}

export function p2pkhScript (hash160) {
  return Uint8Array.from([...P2PKH_HEAD, ...hash160, ...P2PKH_TAIL])
}

export function isPlainP2pkh (script) {
  return script.length === 25 && p2pkhHashAt(script, 0) !== null
}

export function isOpReturn (script) {
  return (script.length >= 1 && script[0] === 0x6a) ||
    (script.length >= 2 && script[0] === 0x00 && script[1] === 0x6a)
}

// The length of the push starting at `pos` as {head, len}, or null for an
// opcode that pushes no data (or a length field cut off by the end).
function pushLength (script, pos) {
  const op = script[pos]
  const room = script.length - pos
  if (op <= 0x4b) return { head: 1, len: op }
  if (op === 0x4c && room >= 2) return { head: 2, len: script[pos + 1] }
  if (op === 0x4d && room >= 3) return { head: 3, len: script[pos + 1] | (script[pos + 2] << 8) }
  if (op === 0x4e && room >= 5) {
    return { head: 5, len: Buffer.from(script.subarray(pos + 1, pos + 5)).readUInt32LE(0) }
  }
  return null
}

// Walks the script from `at` as [{op, data}]; data is null for an opcode that
// is not a push. Stops at a push that runs past the end.
function readPushes (script, at) {
  const items = []
  let pos = at
  while (pos < script.length) {
    const op = script[pos]
    const push = pushLength(script, pos)
    if (push === null) {
      items.push({ op, data: null })
      pos += 1
      continue
    }
    const end = pos + push.head + push.len
    if (end > script.length) break
    items.push({ op, data: script.subarray(pos + push.head, end) })
    pos = end
  }
  return items
}

// The pushes after OP_RETURN (or OP_FALSE OP_RETURN), or null for other scripts.
export function opReturnPushes (script) {
  if (!isOpReturn(script)) return null
  const start = script[0] === 0x6a ? 1 : 2
  return readPushes(script, start).filter(p => p.data !== null).map(p => p.data)
}

// The 1Sat ordinal envelope OP_FALSE OP_IF "ord" OP_1 <type> OP_0 <content> OP_ENDIF,
// anywhere in the script: {contentType, content} or null.
export function inscriptionOf (script) {
  const ops = readPushes(script, 0)
  for (let i = 0; i + 2 < ops.length; i++) {
    const isStart = ops[i].op === 0x00 && ops[i + 1].op === 0x63 &&
      ops[i + 2].data !== null && Buffer.from(ops[i + 2].data).toString('latin1') === 'ord'
    if (!isStart) continue
    let contentType = ''
    let content = null
    // Field pairs follow until OP_ENDIF: OP_1 names the content type, OP_0 the content.
    for (let j = i + 3; j + 1 < ops.length && ops[j].op !== 0x68; j += 2) {
      const value = ops[j + 1].data ?? new Uint8Array()
      if (ops[j].op === 0x51) contentType = Buffer.from(value).toString('utf8')
      if (ops[j].op === 0x00) content = value
    }
    if (content !== null) return { contentType, content }
  }
  return null
}

export const MAP_PREFIX = '1PuQa7K62MiKCtssSLKy1kh56WWU7MtUR5'

// The MAP "SET" fields after an OP_RETURN inside a held output (a P2PKH lock,
// maybe an envelope, then OP_RETURN <MAP prefix> SET <key> <value> ...) as an
// object, or null.
export function mapOf (script) {
  const ops = readPushes(script, 0)
  const at = ops.findIndex(o => o.op === 0x6a && o.data === null)
  if (at < 1) return null
  const texts = ops.slice(at + 1).map(o => (o.data === null ? null : Buffer.from(o.data).toString('utf8')))
  if (texts[0] !== MAP_PREFIX || texts[1] !== 'SET' || texts.includes(null)) return null
  const fields = {}
  for (let i = 2; i + 1 < texts.length; i += 2) fields[texts[i]] = texts[i + 1]
  return fields
}

// The address an output belongs to: a plain P2PKH script, or an inscription
// envelope or MAP data followed or preceded by a P2PKH script (how 1Sat
// ordinals are held).
export function ownerAddress (script) {
  if (isPlainP2pkh(script)) return addressFromHash160(p2pkhHashAt(script, 0))
  if (script.length <= 25 || (inscriptionOf(script) === null && mapOf(script) === null)) return null
  const hash = p2pkhHashAt(script, 0) ?? p2pkhHashAt(script, script.length - 25)
  return hash === null ? null : addressFromHash160(hash)
}

// SHA-256 of the script, byte-reversed: the "script" key WhatsOnChain lists by.
export function scriptHash (script) {
  return Buffer.from(createHash('sha256').update(script).digest()).reverse().toString('hex')
}

export function scriptType (script) {
  if (isPlainP2pkh(script)) return 'pubkeyhash'
  if (isOpReturn(script)) return 'nulldata'
  return 'nonstandard'
}

// ASM as the node prints it; data-carrier scripts as "0 OP_RETURN <pushes in hex>".
export function scriptAsm (script) {
  const pushes = opReturnPushes(script)
  if (pushes !== null) {
    const head = script[0] === 0x00 ? '0 OP_RETURN' : 'OP_RETURN'
    return [head, ...pushes.map(p => Buffer.from(p).toString('hex'))].join(' ')
  }
  try {
    return Script.fromBinary(Array.from(script)).toASM()
  } catch {
    return ''
  }
}
