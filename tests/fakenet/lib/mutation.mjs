// Answer taps: the fake's own answers recorded while a test command runs, and
// registered mutations that change an answer on its way out (one JSON member
// deleted or set, a list replaced, mixed or doubled, or the transport broken:
// another status, a redirect, a body cut short, a connection reset mid-body, a
// byte-order mark, a content type that is not JSON), or one output of the
// transaction bytes an answer carries changed and the bytes serialised again.
// The handler still does its work; only what the client reads is changed.
import { isHex, parseTx, serializePlain } from './rawtx.mjs'

const MAX_CAPTURED = 5000

// A response object for a handler that keeps what it writes, so the answer
// can be recorded and changed before it is sent.
export class BufferedResponse {
  constructor () {
    this.statusCode = 200
    this.headers = {}
    this.chunks = []
    this.headersSent = false
    this.destroyed = false
  }

  setHeader (name, value) {
    this.headers[name.toLowerCase()] = value
  }

  writeHead (status, headers = {}) {
    this.statusCode = status
    for (const [name, value] of Object.entries(headers)) this.setHeader(name, value)
    this.headersSent = true
  }

  write (chunk) {
    this.chunks.push(Buffer.from(chunk))
    return true
  }

  end (chunk) {
    if (chunk !== undefined) this.write(chunk)
  }

  destroy () {
    this.destroyed = true
  }

  answer () {
    return {
      status: this.statusCode,
      type: String(this.headers['content-type'] ?? ''),
      body: Buffer.concat(this.chunks),
      destroyed: this.destroyed
    }
  }
}

const MEMBER_OPS = new Set(['delete', 'set', 'all', 'raw-output'])
const LIST_OPS = new Set(['replace-list', 'mix-in', 'duplicate'])
const TRANSPORT_OPS = new Set(['status', 'redirect', 'body', 'cut', 'reset', 'bom', 'content-type'])
export const MUTATION_OPS = [...MEMBER_OPS, ...LIST_OPS, ...TRANSPORT_OPS]
const RAW_FIELDS = ['value', 'script', 'outputs']
const UINT64_MAX = 2n ** 64n - 1n

// Why a raw-output rule cannot be used, or null.
function rawOutputProblem (rule) {
  if (!Number.isSafeInteger(rule.output) || rule.output < 0) return 'output must be an output index'
  if (!RAW_FIELDS.includes(rule.field)) return `field must be one of ${RAW_FIELDS.join(', ')}`
  if (rule.field === 'value' && (typeof rule.value !== 'string' || !/^\d+$/.test(rule.value) || BigInt(rule.value) > UINT64_MAX)) {
    return 'value must be a decimal text of an unsigned 64-bit amount'
  }
  if (rule.field === 'script' && !['empty', 'cut', 'junk'].includes(rule.script)) return 'script must be empty, cut or junk'
  return null
}

const isMemberPath = member => Array.isArray(member) &&
  member.every(k => typeof k === 'string' || (Number.isSafeInteger(k) && k >= 0))

// Why a mutation rule cannot be used, or null when it can.
export function mutationProblem (rule) {
  if (rule === null || typeof rule !== 'object') return 'a mutation is an object'
  if (typeof rule.route !== 'string' || rule.route === '') return 'route must be a route name'
  if (rule.path !== undefined && (typeof rule.path !== 'string' || !rule.path.startsWith('/'))) return 'path must be a request path'
  if (!MUTATION_OPS.includes(rule.op)) return `op must be one of ${MUTATION_OPS.join(', ')}`
  if ((MEMBER_OPS.has(rule.op) || LIST_OPS.has(rule.op)) && !isMemberPath(rule.member ?? [])) {
    return 'member must be a list of names and indexes'
  }
  if (rule.op === 'set' && !('value' in rule)) return 'set needs a value'
  if (rule.op === 'all') {
    if (!Array.isArray(rule.changes) || rule.changes.length === 0) return 'all needs changes'
    for (const change of rule.changes) {
      if (change === null || typeof change !== 'object' || !['delete', 'set'].includes(change.op)) return 'a change is a delete or a set'
      if (!isMemberPath(change.member ?? [])) return 'member must be a list of names and indexes'
      if (change.op === 'set' && !('value' in change)) return 'set needs a value'
    }
  }
  if (rule.op === 'raw-output') return rawOutputProblem(rule)
  if (['replace-list', 'mix-in'].includes(rule.op) && !Array.isArray(rule.entries)) return `${rule.op} needs entries`
  if (rule.op === 'mix-in' && rule.entries.length === 0) return 'mix-in needs an entry'
  if (rule.op === 'status' && ![204, 404, 500].includes(rule.status)) return 'status must be 204, 404 or 500'
  if (rule.op === 'redirect') {
    if (![301, 302].includes(rule.status)) return 'a redirect is 301 or 302'
    if (typeof rule.location !== 'string' || !rule.location.startsWith('/')) return 'location must be a path of this world'
  }
  if (rule.op === 'body' && typeof rule.body !== 'string') return 'body must be text'
  if (rule.op === 'body' && rule.status !== undefined && rule.status !== 200) return 'a body is sent with its own status or 200'
  if (rule.op === 'content-type' && (typeof rule.type !== 'string' || rule.type === '')) return 'type must be a content type'
  return null
}

// The holder of the member a path names and the key in it, or null when a
// step of the path is not there.
function holderOf (doc, member) {
  let holder = doc
  for (const key of member.slice(0, -1)) {
    if (holder === null || typeof holder !== 'object' || !(key in holder)) return null
    holder = holder[key]
  }
  const last = member[member.length - 1]
  if (holder === null || typeof holder !== 'object' || !(last in holder)) return null
  return { holder, key: last }
}

function memberValue (doc, member) {
  if (member.length === 0) return { found: true, value: doc }
  const at = holderOf(doc, member)
  return at === null ? { found: false } : { found: true, value: at.holder[at.key] }
}

// An OP_RETURN output's script (also after the OP_FALSE that data outputs put first).
export const isOpReturn = script => script[0] === 0x6a || (script[0] === 0x00 && script[1] === 0x6a)

// A data output whose payload is no record: OP_FALSE OP_RETURN "not a record".
export const JUNK_DATA_SCRIPT = Uint8Array.from([0x00, 0x6a, 12, ...Buffer.from('not a record')])

// An output script after a raw-output rule's script change: "empty", "cut"
// (its first half) or "junk" (JUNK_DATA_SCRIPT).
function changedScript (script, change) {
  if (change === 'empty') return new Uint8Array(0)
  if (change === 'junk') return JUNK_DATA_SCRIPT
  return script.subarray(0, Math.floor(script.length / 2))
}

// Transaction bytes (hex or base64 text, as the answer carries them) with one
// output changed by a raw-output rule and serialised again, in the same
// encoding; null when the text is no transaction or has no such output.
export function mutateRawTx (text, rule) {
  if (typeof text !== 'string' || text === '') return null
  const hex = isHex(text)
  let tx
  try {
    tx = parseTx(new Uint8Array(Buffer.from(text, hex ? 'hex' : 'base64')))
  } catch {
    return null
  }
  const out = tx.outputs[rule.output]
  if (out === undefined) return null
  if (rule.field === 'value') out.satoshis = BigInt(rule.value)
  else if (rule.field === 'script') out.script = changedScript(out.script, rule.script)
  else tx.outputs = [out]
  const bytes = Buffer.from(serializePlain(tx))
  return bytes.toString(hex ? 'hex' : 'base64')
}

// The document with the rule's member change made; the same document when
// the member is not in this answer (a later page, another shape).
export function mutateDocument (doc, rule) {
  const member = rule.member ?? []
  if (rule.op === 'all') return rule.changes.reduce(mutateDocument, doc)
  if (rule.op === 'raw-output') {
    const { found, value } = memberValue(doc, member)
    const changed = found ? mutateRawTx(value, rule) : null
    return changed === null ? doc : mutateDocument(doc, { op: 'set', member, value: changed })
  }
  if (rule.op === 'delete' || rule.op === 'set') {
    if (member.length === 0) return rule.op === 'set' ? structuredClone(rule.value) : undefined
    const copy = structuredClone(doc)
    const at = holderOf(copy, member)
    if (at === null) return doc
    if (rule.op === 'set') at.holder[at.key] = structuredClone(rule.value)
    else if (Array.isArray(at.holder)) at.holder.splice(at.key, 1)
    else delete at.holder[at.key]
    return copy
  }
  const { found, value: list } = memberValue(doc, member)
  if (!found || !Array.isArray(list)) return doc
  let changed
  if (rule.op === 'replace-list') changed = structuredClone(rule.entries)
  else if (rule.op === 'mix-in') changed = [...list.slice(0, 1), structuredClone(rule.entries[0]), ...list.slice(1)]
  else changed = list.flatMap(entry => [entry, structuredClone(entry)])
  return mutateDocument(doc, { op: 'set', member, value: changed })
}

// A body of bytes (a raw transaction route): recorded and changed as base64.
const isBinary = type => /octet-stream/.test(type)

// The answer after a member or list rule: unchanged when the body is not JSON.
function mutateBody (answer, rule) {
  // Bytes carried as the whole body (a raw hex route).
  if (rule.op === 'raw-output' && (rule.member ?? []).length === 0) {
    const encoding = isBinary(answer.type) ? 'base64' : 'utf8'
    const changed = mutateRawTx(answer.body.toString(encoding).trim(), rule)
    return changed === null ? answer : { ...answer, body: Buffer.from(changed, encoding) }
  }
  let doc
  try {
    doc = JSON.parse(answer.body.toString('utf8'))
  } catch {
    return answer
  }
  const changed = mutateDocument(doc, rule)
  if (changed === doc) return answer
  // A deleted whole body leaves nothing to send.
  const body = changed === undefined ? Buffer.alloc(0) : Buffer.from(JSON.stringify(changed), 'utf8')
  return { ...answer, body }
}

// Sends the (changed) answer on the real response.
export function sendAnswer (res, answer, rule, base) {
  if (answer.destroyed) return res.destroy()
  let { status, type, body } = answer
  const headers = {}
  switch (rule?.op) {
    case 'status':
      status = rule.status
      body = status === 204 ? Buffer.alloc(0) : Buffer.from(status === 404 ? 'Not Found' : 'Internal Server Error')
      type = 'text/plain; charset=utf-8'
      break
    case 'redirect':
      status = rule.status
      headers.location = `${base}${rule.location}`
      body = Buffer.from(`Moved to ${rule.location}`)
      type = 'text/plain; charset=utf-8'
      break
    case 'body':
      body = Buffer.from(rule.body, 'utf8')
      if (rule.type) type = rule.type
      if (rule.status) status = rule.status
      break
    case 'cut':
      body = body.subarray(0, Math.floor(body.length / 2))
      break
    case 'bom':
      body = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), body])
      break
    case 'content-type':
      type = rule.type
      break
    case 'reset':
      // The full length is promised, half the body sent, then the connection dropped.
      res.writeHead(status, { 'content-type': type, 'content-length': body.length })
      res.write(body.subarray(0, Math.floor(body.length / 2)))
      setTimeout(() => res.destroy(), 20)
      return
    default:
      if (rule) ({ body } = mutateBody(answer, rule))
  }
  res.writeHead(status, { ...headers, ...(type ? { 'content-type': type } : {}), 'content-length': body.length })
  res.end(body)
}

// The recorder and the registered mutations of one fake.
export class AnswerTaps {
  constructor () {
    this.capturing = false
    this.captured = []
    this.rules = []
  }

  startCapture () {
    this.capturing = true
    this.captured = []
  }

  stopCapture () {
    this.capturing = false
    return this.captured
  }

  add (rule) {
    this.rules.push({ ...rule, hits: 0 })
  }

  clear () {
    this.rules = []
  }

  // The rule for a request of route `name` at `path`, or null.
  find (name, path) {
    return this.rules.find(r => r.route === name && (r.path === undefined || r.path === path)) ?? null
  }

  wanted (name, path) {
    return this.capturing || this.find(name, path) !== null
  }

  record (req, url, name, answer) {
    if (!this.capturing || this.captured.length >= MAX_CAPTURED) return
    this.captured.push({
      route: name,
      method: req.method,
      path: url.pathname,
      query: url.search,
      status: answer.status,
      type: answer.type,
      body: answer.body.toString(isBinary(answer.type) ? 'base64' : 'utf8')
    })
  }
}
