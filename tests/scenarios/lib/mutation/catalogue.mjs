// The catalogue of mutations: for one member of a recorded answer, every
// change that applies to its value (left out, null, each other JSON kind,
// empty array or object; odd forms of ids and amounts; another id of the same
// world; the text another resource has there); for a list of entries, another resource's entries, one of them
// mixed in, every entry twice; and for each answer the transport faults.
// Each mutation is a label (stable from run to run) and the fake's rule.
import { createRequire } from 'node:module'
import { kindOf } from './members.mjs'
import { isOpReturn } from '../../../fakenet/lib/mutation.mjs'
import { isHex, MAX_MONEY, parseTx } from '../../../fakenet/lib/rawtx.mjs'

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

// The parsed transaction a text carries (hex, or base64 as JungleBus sends
// it), or null.
export function carriedTx (text) {
  if (typeof text !== 'string' || text.length < 20) return null
  const hex = isHex(text)
  if (!hex && !/^[A-Za-z0-9+/]+={0,2}$/.test(text)) return null
  try {
    return parseTx(new Uint8Array(Buffer.from(text, hex ? 'hex' : 'base64')))
  } catch {
    return null
  }
}

// The odd amounts a serialised output value can carry: 2^63 (negative when
// read as a signed number), the largest unsigned value, one above the supply,
// nothing, and the amount's negative as its unsigned 64-bit form.
function rawAmounts (satoshis) {
  return [['2^63', 2n ** 63n], ['2^64-1', 2n ** 64n - 1n], ['above-supply', MAX_MONEY + 1n], ['zero', 0n],
    ['negative', 2n ** 64n - (satoshis === 0n ? 1n : satoshis)]].filter(([, v]) => v !== satoshis)
}

// The byte-level mutations of transaction bytes carried at `member` ([] for
// a whole body): each output's value set to each odd amount, its script
// emptied or cut, and the output list cut to each OP_RETURN output. Any of
// them changes the bytes, which then no longer hash to the transaction's id.
export function rawTxMutations (member, text) {
  const tx = carriedTx(text)
  if (tx === null) return []
  const mutations = []
  const add = (label, change) => mutations.push({ label: `raw-${label}`, rule: { op: 'raw-output', member, ...change } })
  tx.outputs.forEach((out, output) => {
    for (const [name, value] of rawAmounts(out.satoshis)) add(`out${output}-value-${name}`, { output, field: 'value', value: String(value) })
    if (out.script.length > 0) add(`out${output}-script-empty`, { output, field: 'script', script: 'empty' })
    if (out.script.length > 1) add(`out${output}-script-cut`, { output, field: 'script', script: 'cut' })
    if (tx.outputs.length > 1 && isOpReturn(out.script)) add(`outputs-to-out${output}`, { output, field: 'outputs' })
  })
  return mutations
}

// The mutations of one fact an answer carries in two places (`member` on an
// entry and `mirror`, the same path under its origin), made in both at once:
// each mutation of the entry's value; with the value an object, each of its
// members turned into another kind while each other member is left out; and
// each mutation of the entry's value while the origin itself is null or left
// out (`origin` its path).
export function pairMutations ({ member, mirror, origin }, value, world) {
  const both = rule => [rule, { ...rule, member: [...mirror, ...rule.member.slice(member.length)] }]
  const mutations = []
  for (const { label, rule } of memberMutations(member, value, world)) {
    mutations.push({ label: `both-${label}`, rule: { op: 'all', changes: both(rule) } })
    for (const [name, change] of [['null', { op: 'set', member: origin, value: null }], ['delete', { op: 'delete', member: origin }]]) {
      mutations.push({ label: `origin-${name}+${label}`, rule: { op: 'all', changes: [rule, change] } })
    }
  }
  if (kindOf(value) === 'object') {
    for (const key of Object.keys(value)) {
      for (const [kind, v] of otherKinds(value[key], kindOf(value[key]))) {
        for (const gone of Object.keys(value).filter(k => k !== key)) {
          const changes = [...both({ op: 'set', member: [...member, key], value: v }), ...both({ op: 'delete', member: [...member, gone] })]
          mutations.push({ label: `both-${key}-${kind}+${gone}-delete`, rule: { op: 'all', changes } })
        }
      }
    }
  }
  return mutations
}
