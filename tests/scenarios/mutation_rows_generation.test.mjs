// How answer-mutation rows are generated from recorded answers, without VNS:
// every member path walked, the catalogue's forms per kind of value, rows
// with stable ids that leave out the sending routes and entries alike but for
// their ids, and a seeded sample that picks the same rows for the same seed.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { idKind, listMutations, memberMutations, transportMutations } from './lib/mutation/catalogue.mjs'
import { memberLabel, memberPaths } from './lib/mutation/members.mjs'
import { generateRows, sampleRows } from './lib/mutation/rows.mjs'

const TXID = 'ab'.repeat(32)
const OTHER_TXID = 'cd'.repeat(32)
const ADDRESS = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const OTHER_ADDRESS = '1JoE52smo6je1NbJuJVEKG3GSTAocaxrQg'

// A world of two ids of each kind, as describeWorld gives it.
const world = {
  otherId: (kind, value) => ({ txid: [TXID, OTHER_TXID], address: [ADDRESS, OTHER_ADDRESS], outpoint: [`${TXID}_0`, `${OTHER_TXID}_0`] })[kind]
    ?.find(id => id !== value) ?? null,
  pathLabel: path => path.split('/').map(seg => (idKind(seg) === null ? seg : `{${idKind(seg)}}`)).join('/'),
  otherPath: () => null
}

test('every member path of an answer is walked, the body and list entries included', () => {
  const doc = { result: [{ tx_hash: TXID, value: 5 }], error: '' }
  assert.deepEqual(memberPaths(doc).map(m => [memberLabel(m.member), m.kind]), [
    ['.', 'object'], ['result', 'array'], ['result[0]', 'object'], ['result[0].tx_hash', 'text'],
    ['result[0].value', 'number'], ['error', 'text']
  ])
})

const FORMS = [
  {
    what: 'a txid',
    value: TXID,
    has: { 'id-short': TXID.slice(1), 'id-non-hex': `g${TXID.slice(1)}`, 'id-upper': TXID.toUpperCase(), 'id-other': OTHER_TXID, number: 7 },
    lacks: ['text', 'id-extra-part']
  },
  {
    what: 'an outpoint',
    value: `${TXID}_3`,
    has: { 'id-extra-part': `${TXID}_3_5`, 'id-sign': `${TXID}_+3`, 'id-minus': `${TXID}_-3`, 'id-leading-zero': `${TXID}_03`, 'id-other': `${TXID}_0` },
    lacks: ['address-short']
  },
  {
    what: 'an address',
    value: ADDRESS,
    has: { 'address-short': ADDRESS.slice(0, -1), 'address-upper': ADDRESS.toUpperCase(), 'id-other': OTHER_ADDRESS },
    lacks: ['id-upper']
  },
  {
    what: 'an amount',
    value: 5000,
    has: { text: '5000', negative: -5000, fraction: 5000.5, 'above-supply': 9223372036854775808, null: null, 'empty-object': {} },
    lacks: ['number', 'id-other']
  },
  { what: 'an empty text', value: '', has: { 'text-x': 'x', number: 7 }, lacks: ['text-empty', 'text'] },
  { what: 'an object', value: { insc: {} }, has: { text: '{"insc":{}}', 'empty-object': {}, delete: undefined }, lacks: ['object'] }
]

for (const { what, value, has, lacks } of FORMS) {
  test(`the catalogue's forms of ${what}`, () => {
    const made = Object.fromEntries(memberMutations(['m'], value, world).map(m => [m.label, m.rule]))
    for (const [label, expected] of Object.entries(has)) {
      assert.ok(label in made, `${label} is made`)
      if (label === 'delete') assert.equal(made.delete.op, 'delete')
      else assert.deepEqual(made[label].value, expected, label)
    }
    for (const label of lacks) assert.ok(!(label in made), `${label} is not made`)
  })
}

test('a list entry is never left out; lists and answers get their own mutations', () => {
  assert.ok(!memberMutations(['result', 0], { a: 1 }, world).some(m => m.label === 'delete'))
  const lists = listMutations(['result'], [{ a: 1 }], [{ a: 2 }]).map(m => m.label)
  assert.deepEqual(lists, ['list-duplicate', 'list-other', 'list-mix-in'])
  assert.deepEqual(listMutations(['result'], [{ a: 1 }], [{ a: 1 }]).map(m => m.label), ['list-duplicate'])
  const cut = Object.fromEntries(listMutations(['vout'], [{ n: 0 }, { n: 1 }, { n: 2 }]).map(m => [m.label, m.rule.value]))
  assert.deepEqual([cut['list-first'], cut['list-last']], [[{ n: 0 }], [{ n: 2 }]])
  const transport = transportMutations({ body: '[1]', type: 'application/json' }, '/other').map(m => m.label)
  assert.deepEqual(transport, ['status-204', 'status-404', 'status-500', 'redirect-301', 'redirect-302', 'cut', 'reset', 'bom', 'content-type-html'])
})

test('rows come from the recorded answers, sorted, without sending routes or entries alike but for their ids', async () => {
  const entry = address => ({ address, balance: { confirmed: 0 }, error: '' })
  const captured = [
    { route: 'woc.balances', method: 'POST', path: '/woc/balances', query: '', status: 200, type: 'application/json', body: JSON.stringify([entry(ADDRESS), entry(OTHER_ADDRESS), entry(ADDRESS), { address: ADDRESS, balance: { confirmed: 5 }, error: '' }]) },
    { route: 'woc.balances', method: 'POST', path: '/woc/balances', query: '', status: 200, type: 'application/json', body: '[]' },
    { route: 'arc.broadcast', method: 'POST', path: '/arc/v1/tx', query: '', status: 200, type: 'application/json', body: '{"txid":"x"}' }
  ]
  const rows = await generateRows({ command: 'c', captured, world, fake: null, keep: () => true })
  const ids = rows.map(r => r.id)
  assert.deepEqual(ids, [...ids].sort())
  assert.ok(!rows.some(r => r.route === 'arc.broadcast'), 'no rows of a broadcast')
  const entries = new Set(rows.map(r => /^\[(\d+)\]/.exec(r.member)?.[1]).filter(Boolean))
  assert.deepEqual([...entries].sort(), ['0', '2', '3'], 'the middle one of three alike entries makes no rows')
  assert.ok(ids.includes('c woc.balances /woc/balances [3].balance.confirmed negative'))
  assert.ok(rows.every(r => r.rule.route === 'woc.balances' && r.rule.path === '/woc/balances'))
})

test('a seed picks the same sample every time, another seed another one', () => {
  const ids = Array.from({ length: 500 }, (_, i) => `row ${i}`)
  const a = sampleRows(ids, 20, 42)
  assert.deepEqual(sampleRows(ids, 20, 42), a)
  assert.equal(new Set(a).size, 20)
  assert.notDeepEqual(sampleRows(ids, 20, 43), a)
  assert.deepEqual(sampleRows(ids, 600, 42), ids)
})
