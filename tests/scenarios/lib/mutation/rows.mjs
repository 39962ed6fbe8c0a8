// The rows of a command: every recorded route × member path × mutation that
// applies there, generated from the clean answers the command read (a member
// added to an answer later is covered without a row written for it). Rows
// have stable ids and come sorted, so a seed picks the same rows on every run.
import { idKind, listMutations, memberMutations, otherValueMutations, pairMutations, rawTxMutations, transportMutations } from './catalogue.mjs'
import { memberLabel, memberPaths, parsedBody } from './members.mjs'
import { mutateDocument } from '../../../fakenet/lib/mutation.mjs'

// Routes where the node sends something: their answers are about the
// sending, not what the command decides from.
const SEND_ROUTES = new Set(['woc.broadcast', 'arc.broadcast', 'operator.submit', 'paymail.receive', 'foreign.receive', 'operator.claim'])

// One recorded answer per route and path: the longest the command met (the
// first of those), so that a poll that came round before a record arrived
// does not decide which rows there are.
export function distinctAnswers (captured, keep = () => true) {
  const seen = new Map()
  for (const answer of captured) {
    const key = `${answer.route} ${answer.method} ${answer.path}`
    if (SEND_ROUTES.has(answer.route) || !keep(answer)) continue
    if (!seen.has(key) || answer.body.length > seen.get(key).body.length) seen.set(key, answer)
  }
  return [...seen.values()]
}

// The JSON answer of another resource of the route (GET only), or undefined.
async function otherAnswer (fake, answer, otherPath) {
  if (otherPath === null || answer.method !== 'GET') return undefined
  try {
    const res = await fetch(`${fake.base}${otherPath}${answer.query}`)
    return parsedBody({ body: await res.text() })
  } catch {
    return undefined
  }
}

function valueAt (doc, member) {
  let value = doc
  for (const key of member) {
    if (value === null || typeof value !== 'object' || !(key in value)) return undefined
    value = value[key]
  }
  return value
}

// An entry's shape with its ids masked: entries alike but for their ids
// (the empty balances of a wallet's unused addresses) share it.
function likeness (entry) {
  return JSON.stringify(entry, (key, value) => (idKind(value) === null ? value : `<${idKind(value)}>`))
}

// Member paths of list entries that stand between the first and the last of
// their likeness in a list: rows of those would repeat the rows of the two.
function repeatedEntries (doc) {
  const repeated = []
  for (const { member, value } of memberPaths(doc)) {
    if (!Array.isArray(value)) continue
    const likes = value.map(likeness)
    likes.forEach((like, i) => {
      if (likes.indexOf(like) < i && likes.lastIndexOf(like) > i) repeated.push([...member, i])
    })
  }
  return repeated
}

// For an answer that says "none" by its status (WhatsOnChain's spent route
// answers 404 for an unspent output): the answer the same route gives found,
// about another id of the world (the path's first id swapped for each in
// turn), or undefined.
async function foundAnswer (fake, answer, world) {
  if (answer.status < 400 || answer.method !== 'GET') return undefined
  const segs = answer.path.split('/')
  const at = segs.findIndex(seg => idKind(seg) !== null)
  if (at < 0) return undefined
  for (const id of world.ids[idKind(segs[at])] ?? []) {
    if (id === segs[at].toLowerCase()) continue
    try {
      const res = await fetch(`${fake.base}${[...segs.slice(0, at), id, ...segs.slice(at + 1)].join('/')}${answer.query}`)
      const doc = parsedBody({ body: await res.text() })
      if (res.ok && doc !== null && typeof doc === 'object') return doc
    } catch {}
  }
  return undefined
}

// The found answer made about what was asked: each of its ids replaced by
// each txid the asked path names, as is and in upper case.
function foundAboutAsked (found, path) {
  const asked = path.split('/').filter(seg => idKind(seg) === 'txid')
  const mutations = []
  for (const { member, value } of memberPaths(found)) {
    if (idKind(value) !== 'txid') continue
    for (const txid of asked) {
      for (const [form, id] of [['asked', txid.toLowerCase()], ['asked-upper', txid.toUpperCase()]]) {
        const body = JSON.stringify(mutateDocument(found, { op: 'set', member, value: id }))
        mutations.push({ label: `found-${memberLabel(member)}-${form}`, rule: { op: 'body', status: 200, type: 'application/json', body } })
      }
    }
  }
  return mutations
}

// Members that carry the same fact in two places: a path under an entry's
// `origin` whose path without the `origin` step is on the entry too
// (`[0].data.map` and `[0].origin.data.map`). Gives {member, mirror, origin}.
export function mirroredPairs (doc) {
  const pairs = []
  for (const { member } of memberPaths(doc)) {
    const at = member.lastIndexOf('origin')
    if (at < 0 || at === member.length - 1) continue
    const entryMember = [...member.slice(0, at), ...member.slice(at + 1)]
    if (valueAt(doc, entryMember) !== undefined) pairs.push({ member: entryMember, mirror: member, origin: member.slice(0, at + 1) })
  }
  return pairs
}

// Members that carry transaction bytes: texts named `hex` or `transaction`.
const BYTE_MEMBERS = new Set(['hex', 'transaction'])

const startsWithAny = (member, prefixes) =>
  prefixes.some(prefix => member.length >= prefix.length && prefix.every((key, i) => member[i] === key))

// Rows {id, command, route, path, member, mutation, rule} for the recorded
// answers `captured` of a command; `world` from describeWorld; `keep(answer)`
// chooses the answers the command decides from.
export async function generateRows ({ command, captured, world, fake, keep }) {
  const rows = []
  for (const answer of distinctAnswers(captured, keep)) {
    const otherPath = world.otherPath(answer.path)
    const path = world.pathLabel(answer.path)
    const add = (member, { label, rule }) => rows.push({
      id: `${command} ${answer.route} ${path} ${member} ${label}`,
      command,
      route: answer.route,
      path,
      member,
      mutation: label,
      rule: { route: answer.route, path: answer.path, ...rule }
    })
    for (const mutation of transportMutations(answer, otherPath)) add('-', mutation)
    // Bytes carried as the whole body (a raw hex route).
    for (const mutation of rawTxMutations([], answer.body.trim())) add('.', mutation)
    const found = await foundAnswer(fake, answer, world)
    if (found !== undefined) for (const mutation of foundAboutAsked(found, answer.path)) add('-', mutation)
    const doc = parsedBody(answer)
    if (doc === undefined) continue
    const other = await otherAnswer(fake, answer, otherPath)
    const repeated = repeatedEntries(doc)
    for (const { member, value } of memberPaths(doc)) {
      if (startsWithAny(member, repeated)) continue
      const label = memberLabel(member)
      for (const mutation of memberMutations(member, value, world)) add(label, mutation)
      const otherValue = valueAt(other, member)
      for (const mutation of otherValueMutations(member, value, otherValue)) add(label, mutation)
      for (const mutation of listMutations(member, value, otherValue)) add(label, mutation)
      if (BYTE_MEMBERS.has(member[member.length - 1])) for (const mutation of rawTxMutations(member, value)) add(label, mutation)
    }
    for (const pair of mirroredPairs(doc)) {
      if (startsWithAny(pair.member, repeated)) continue
      const label = `${memberLabel(pair.member)}+${memberLabel(pair.mirror)}`
      for (const mutation of pairMutations(pair, valueAt(doc, pair.member), world)) add(label, mutation)
    }
  }
  const unique = new Map(rows.map(row => [row.id, row]))
  return [...unique.values()].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
}

// A seeded choice of `size` rows (all when size is at least the count).
export function sampleRows (rows, size, seed) {
  if (size >= rows.length) return rows
  let state = seed >>> 0 || 1
  const next = () => {
    // xorshift32: the same seed picks the same rows.
    state ^= state << 13
    state >>>= 0
    state ^= state >>> 17
    state ^= state << 5
    state >>>= 0
    return state / 2 ** 32
  }
  const order = rows.map((row, i) => ({ row, key: next(), i }))
  order.sort((a, b) => a.key - b.key)
  return order.slice(0, size).sort((a, b) => a.i - b.i).map(o => o.row)
}
