// The catalogue of mutations: for one member of a recorded answer, every
// change that applies to its value (left out, null, each other JSON kind,
// empty array or object; odd forms of ids and amounts; another id of the same
// world; the text another resource has there); for a list of entries, another resource's entries, one of them
// mixed in, every entry twice; and for each answer the transport faults.
// Each mutation is a label (stable from run to run) and the fake's rule.
import { createRequire } from 'node:module'
import { kindOf } from './members.mjs'

const require = createRequire(new URL('../../../fakenet/package.json', import.meta.url))
const { Utils } = require('@bsv/sdk')

const TXID = /^[0-9a-fA-F]{64}$/
const OUTPOINT = /^(?<txid>[0-9a-fA-F]{64})_(?<vout>\d+)$/

export function isAddress (text) {
  if (typeof text !== 'string' || !/^1[1-9A-HJ-NP-Za-km-z]{25,34}$/.test(text)) return false
  try {
    const bytes = Utils.fromBase58Check(text)
    return bytes.prefix?.length === 1 && bytes.prefix[0] === 0 && bytes.data.length === 20
  } catch {
    return false
  }
}

// The id kind of a text: 'txid', 'outpoint', 'address', or null.
export function idKind (text) {
  if (typeof text !== 'string') return null
  if (TXID.test(text)) return 'txid'
  if (OUTPOINT.test(text)) return 'outpoint'
  if (isAddress(text)) return 'address'
  return null
}

// A value of each JSON kind beside its own, as an odd answer would carry it:
// a number as its text, a numeric text as its number, a structure as JSON text.
function otherKinds (value, kind) {
  const asText = kind === 'number' ? String(value) : JSON.stringify(value)
  const asNumber = kind === 'text' && /^-?\d+(\.\d+)?$/.test(value) ? Number(value) : 7
  const values = { null: null, number: asNumber, text: asText, boolean: true, 'empty-array': [], 'empty-object': {} }
  return Object.entries(values).filter(([name, v]) => {
    if (name === kind) return false
    if (name === 'empty-array' && kind === 'array' && value.length === 0) return false
    if (name === 'empty-object' && kind === 'object' && Object.keys(value).length === 0) return false
    return true
  })
}

// 2^63: read as a signed 64-bit number it is negative.
const ABOVE_SUPPLY = 9223372036854775808

function amountForms (value) {
  if (!Number.isInteger(value)) return []
  return [['negative', value === 0 ? -1 : -value], ['fraction', value + 0.5], ['above-supply', ABOVE_SUPPLY]]
}

function idForms (text, kind, otherId) {
  const forms = []
  const swapFirst = (t, c) => c + t.slice(1)
  if (kind === 'txid' || kind === 'outpoint') {
    const m = kind === 'outpoint' ? OUTPOINT.exec(text).groups : { txid: text, vout: null }
    const join = txid => m.vout === null ? txid : `${txid}_${m.vout}`
    forms.push(['id-short', join(m.txid.slice(1))], ['id-non-hex', join(swapFirst(m.txid, 'g'))])
    if (m.txid !== m.txid.toUpperCase()) forms.push(['id-upper', join(m.txid.toUpperCase())])
    if (kind === 'outpoint') {
      forms.push(['id-extra-part', `${text}_5`], ['id-sign', `${m.txid}_+${m.vout}`],
        ['id-minus', `${m.txid}_-${m.vout}`], ['id-leading-zero', `${m.txid}_0${m.vout}`])
    }
  } else if (kind === 'address') {
    forms.push(['address-short', text.slice(0, -1)], ['address-bad-char', `${text.slice(0, -1)}0`],
      ['address-upper', text.toUpperCase()])
  }
  if (otherId !== null && otherId !== text) forms.push(['id-other', otherId])
  return forms.filter(([, v]) => v !== text)
}

// The mutations of one member; `world.otherId(kind, value)` gives another id
// of that kind in the world (or null). Entries of a list are not left out: a
// shorter list that reads is an answer like any other.
export function memberMutations (member, value, world) {
  const kind = kindOf(value)
  const mutations = []
  const set = (label, v) => mutations.push({ label, rule: { op: 'set', member, value: v } })
  const inList = member.length > 0 && typeof member[member.length - 1] === 'number'
  if (!inList) mutations.push({ label: 'delete', rule: { op: 'delete', member } })
  for (const [label, v] of otherKinds(value, kind)) set(label, v)
  if (kind === 'number') for (const [label, v] of amountForms(value)) set(label, v)
  // A text with content where the service leaves it empty ("spend": "x"),
  // and an empty one where it has content.
  if (kind === 'text' && idKind(value) === null) set(value === '' ? 'text-x' : 'text-empty', value === '' ? 'x' : '')
  const id = idKind(value)
  if (id !== null) for (const [label, v] of idForms(value, id, world.otherId(id, value))) set(label, v)
  return mutations
}

// The same member of another resource's answer (another transaction's
// bytes, another output's script), when it is a text that differs and no id
// (ids have their own "id-other").
export function otherValueMutations (member, value, otherValue) {
  if (typeof value !== 'string' || typeof otherValue !== 'string' || otherValue === value || idKind(value) !== null) return []
  return [{ label: 'from-other', rule: { op: 'set', member, value: otherValue } }]
}

const isEntryList = value => Array.isArray(value) && value.length > 0 &&
  value.every(e => e !== null && typeof e === 'object')

// The list mutations of a member whose value is a list of entries;
// `otherList` is the same member of another resource's answer, or undefined.
export function listMutations (member, value, otherList) {
  if (!isEntryList(value)) return []
  const mutations = [{ label: 'list-duplicate', rule: { op: 'duplicate', member } }]
  // A list cut to one of its ends (a transaction's outputs cut to the last).
  if (value.length > 1) {
    mutations.push({ label: 'list-first', rule: { op: 'set', member, value: value.slice(0, 1) } },
      { label: 'list-last', rule: { op: 'set', member, value: value.slice(-1) } })
  }
  if (isEntryList(otherList) && JSON.stringify(otherList) !== JSON.stringify(value)) {
    mutations.push({ label: 'list-other', rule: { op: 'replace-list', member, entries: otherList } })
    mutations.push({ label: 'list-mix-in', rule: { op: 'mix-in', member, entries: otherList.slice(0, 1) } })
  }
  return mutations
}

// The transport faults of one answer; `otherPath` is another resource of the
// same route in the same world (for a redirect), or null.
export function transportMutations (answer, otherPath) {
  const mutations = [204, 404, 500].map(status => ({ label: `status-${status}`, rule: { op: 'status', status } }))
  if (otherPath !== null) {
    for (const status of [301, 302]) mutations.push({ label: `redirect-${status}`, rule: { op: 'redirect', status, location: otherPath } })
  }
  if (answer.body.length > 1) {
    mutations.push({ label: 'cut', rule: { op: 'cut' } }, { label: 'reset', rule: { op: 'reset' } })
  }
  mutations.push({ label: 'bom', rule: { op: 'bom' } })
  if (/json/.test(answer.type)) mutations.push({ label: 'content-type-html', rule: { op: 'content-type', type: 'text/html; charset=utf-8' } })
  return mutations
}
