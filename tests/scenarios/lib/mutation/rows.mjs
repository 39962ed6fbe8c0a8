// The rows of a command: every recorded route × member path × mutation that
// applies there, generated from the clean answers the command read (a member
// added to an answer later is covered without a row written for it). Rows
// have stable ids and come sorted, so a seed picks the same rows on every run.
import { idKind, listMutations, memberMutations, otherValueMutations, transportMutations } from './catalogue.mjs'
import { memberLabel, memberPaths, parsedBody } from './members.mjs'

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
