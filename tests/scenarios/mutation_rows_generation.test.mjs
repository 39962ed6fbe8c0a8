// How answer-mutation rows are generated from recorded answers, without VNS:
// every member path walked, the catalogue's forms per kind of value, rows
// with stable ids that leave out the sending routes and entries alike but for
// their ids, and a seeded sample that picks the same rows for the same seed.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import http from 'node:http'
import { carriedTx, idKind, listMutations, memberMutations, rawTxMutations, transportMutations } from './lib/mutation/catalogue.mjs'
import { memberLabel, memberPaths } from './lib/mutation/members.mjs'
import { generateRows, sampleRows } from './lib/mutation/rows.mjs'
import { mutateDocument, mutateRawTx } from '../fakenet/lib/mutation.mjs'
import { serializePlain } from '../fakenet/lib/rawtx.mjs'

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

// A transaction paying 5000 sats to a P2PKH lock, with a data output after it.
const P2PKH = new Uint8Array([0x76, 0xa9, 0x14, ...new Array(20).fill(7), 0x88, 0xac])
const DATA = new Uint8Array([0x00, 0x6a, 0x02, 0x68, 0x69])
const TX_BYTES = Buffer.from(serializePlain({
  version: 1,
  inputs: [{ prevTxid: OTHER_TXID, vout: 0, script: new Uint8Array([0x51]), sequence: 0xffffffff }],
  outputs: [{ satoshis: 5000n, script: P2PKH }, { satoshis: 0n, script: DATA }],
  lockTime: 0
}))

test('carried transaction bytes get rows per output, and the fake applies them', () => {
  for (const encoding of ['hex', 'base64']) {
    const text = TX_BYTES.toString(encoding)
    const made = Object.fromEntries(rawTxMutations(['transaction'], text).map(m => [m.label, m.rule]))
    const forms = ['2^63', '2^64-1', 'above-supply', 'zero', 'negative'].map(f => `raw-out0-value-${f}`)
    for (const label of [...forms, 'raw-out0-script-empty', 'raw-out0-script-cut', 'raw-out1-script-empty', 'raw-outputs-to-out1']) {
      assert.ok(label in made, `${encoding}: ${label} is made`)
    }
    assert.ok(!('raw-out1-value-zero' in made), 'no row that leaves the bytes as they were')
    assert.ok(!('raw-outputs-to-out0' in made), 'the list is cut to data outputs only')
    const applied = label => carriedTx(mutateRawTx(text, made[label]))
    assert.equal(applied('raw-out0-value-2^63').outputs[0].satoshis, 2n ** 63n)
    assert.equal(applied('raw-out0-value-negative').outputs[0].satoshis, 2n ** 64n - 5000n)
    assert.equal(applied('raw-out0-value-above-supply').outputs[0].satoshis, 21_000_000n * 100_000_000n + 1n)
    assert.equal(applied('raw-out0-script-cut').outputs[0].script.length, Math.floor(P2PKH.length / 2))
    assert.deepEqual(applied('raw-outputs-to-out1').outputs.map(o => o.satoshis), [0n])
    assert.equal(Buffer.from(applied('raw-out0-script-empty').raw).toString(encoding), mutateRawTx(text, made['raw-out0-script-empty']), 'the same encoding')
    assert.notEqual(applied('raw-out0-value-zero').txid, carriedTx(text).txid)
  }
  assert.deepEqual(rawTxMutations(['hex'], 'not a transaction'), [])
})

const answerOf = (route, body, extra = {}) => ({ route, method: 'GET', path: `/r/${TXID}`, query: '', status: 200, type: 'application/json', body, ...extra })

test('rows of carried bytes come from a raw body and from members named hex or transaction', async () => {
  const captured = [
    answerOf('woc.txHex', TX_BYTES.toString('hex'), { type: 'text/plain' }),
    answerOf('junglebus.tx', JSON.stringify({ id: TXID, transaction: TX_BYTES.toString('base64'), note: TX_BYTES.toString('hex') }))
  ]
  const rows = await generateRows({ command: 'c', captured, world, fake: null, keep: () => true })
  const ids = rows.map(r => r.id)
  assert.ok(ids.includes('c woc.txHex /r/{txid} . raw-out0-value-2^63'))
  assert.ok(ids.includes('c junglebus.tx /r/{txid} transaction raw-outputs-to-out1'))
  assert.ok(!ids.some(id => / note raw-/.test(id)), 'only members that carry bytes by name')
  const row = rows.find(r => r.id === 'c junglebus.tx /r/{txid} transaction raw-out0-value-2^63')
  const doc = mutateDocument(JSON.parse(captured[1].body), row.rule)
  assert.equal(carriedTx(doc.transaction).outputs[0].satoshis, 2n ** 63n)
})

test('a fact carried on an entry and on its origin gets rows that change both places', async () => {
  const data = { insc: { file: { type: 'text/plain' } }, map: { app: 'x' } }
  const entry = { outpoint: `${TXID}_0`, origin: { outpoint: `${TXID}_0`, data, num: 0 }, data }
  const captured = [answerOf('ordinals.txos', JSON.stringify([entry]))]
  const rows = await generateRows({ command: 'c', captured, world, fake: null, keep: () => true })
  const byId = Object.fromEntries(rows.map(r => [r.id, r]))
  const apply = id => {
    assert.ok(id in byId, `${id} is made`)
    return mutateDocument([entry], byId[id].rule)[0]
  }
  const prefix = 'c ordinals.txos /r/{txid}'
  const both = apply(`${prefix} [0].data.map+[0].origin.data.map both-text`)
  assert.equal(both.data.map, '{"app":"x"}')
  assert.equal(both.origin.data.map, '{"app":"x"}')
  const noInsc = apply(`${prefix} [0].data+[0].origin.data both-map-text+insc-delete`)
  for (const d of [noInsc.data, noInsc.origin.data]) assert.deepEqual(d, { map: '{"app":"x"}' })
  const originNull = apply(`${prefix} [0].data.map+[0].origin.data.map origin-null+text`)
  assert.equal(originNull.origin, null)
  assert.equal(originNull.data.map, '{"app":"x"}')
  assert.ok(!('origin' in apply(`${prefix} [0].data.insc+[0].origin.data.insc origin-delete+delete`)))
  assert.ok(!rows.some(r => r.member.startsWith('[0].num+')), 'a member only on the origin pairs with nothing')
})

test('an answer that says none by its status gets the found answer about the asked id', async () => {
  const spender = OTHER_TXID
  const server = http.createServer((req, res) => {
    const found = req.url === `/spent/${OTHER_TXID}/1`
    res.writeHead(found ? 200 : 404, { 'content-type': 'application/json' })
    res.end(found ? JSON.stringify({ txid: spender, vin: 0 }) : 'Not Found')
  })
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve))
  try {
    const fake = { base: `http://127.0.0.1:${server.address().port}` }
    const captured = [{ route: 'woc.spent', method: 'GET', path: `/spent/${TXID}/1`, query: '', status: 404, type: 'text/plain', body: 'Not Found' }]
    const worldWithIds = { ...world, ids: { txid: [TXID, OTHER_TXID], outpoint: [], address: [] } }
    const rows = await generateRows({ command: 'c', captured, world: worldWithIds, fake, keep: () => true })
    const found = Object.fromEntries(rows.filter(r => r.mutation.startsWith('found-')).map(r => [r.mutation, r.rule]))
    assert.deepEqual(Object.keys(found).sort(), ['found-txid-asked', 'found-txid-asked-upper'])
    assert.equal(found['found-txid-asked-upper'].status, 200)
    assert.deepEqual(JSON.parse(found['found-txid-asked-upper'].body), { txid: TXID.toUpperCase(), vin: 0 })
  } finally {
    server.close()
  }
})
