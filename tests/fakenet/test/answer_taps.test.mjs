// The fake's answer taps and world snapshots: clean answers recorded while a
// command runs, one registered change of a later answer (a JSON member, a
// list, the transport), and a saved world put back in place.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import http from 'node:http'
import { newKey, spend, startFake, WOC } from '../testkit.mjs'
import { parseTxHex } from '../lib/rawtx.mjs'

const API = '/ordinals/api'

describe('answer taps', () => {
  let fake
  let address
  let other
  let coin
  let key
  const listPath = a => `${WOC}/address/${a}/confirmed/unspent`
  before(async () => {
    fake = await startFake()
    key = newKey()
    address = key.toAddress()
    other = newKey().toAddress()
    coin = await fake.fund(address, 5000)
    await fake.fund(address, 7000)
    await fake.fund(other, 9000)
    await fake.post('/__control/confirm', {})
  })
  after(() => fake.close())

  const mutate = async rule => {
    const res = await fake.post('/__control/mutation', rule)
    assert.equal(res.status, 200, res.text)
  }
  const clear = () => fake.post('/__control/mutation/clear', {})

  test('a capture records each answered request as the service sent it, and nothing after it stops', async () => {
    assert.equal((await fake.post('/__control/capture/start', {})).status, 200)
    const list = await fake.get(`${listPath(address)}?limit=5`)
    await fake.get(`${WOC}/tx/${'ab'.repeat(32)}`)
    await fake.get('/__control/health')
    const { answers } = (await fake.post('/__control/capture/stop', {})).json
    await fake.get(listPath(address))
    assert.deepEqual(answers.map(a => [a.route, a.method, a.path, a.query, a.status]), [
      ['woc.confirmedUnspent', 'GET', listPath(address), '?limit=5', 200],
      ['woc.tx', 'GET', `${WOC}/tx/${'ab'.repeat(32)}`, '', 404]
    ])
    assert.match(answers[0].type, /^application\/json/)
    assert.equal(answers[0].body, list.text)
    // The clean answer is recorded even while a mutation changes what is sent.
    await mutate({ route: 'woc.confirmedUnspent', op: 'status', status: 500 })
    await fake.post('/__control/capture/start', {})
    assert.equal((await fake.get(listPath(address))).status, 500)
    const [mutated] = (await fake.post('/__control/capture/stop', {})).json.answers
    assert.equal(mutated.status, 200)
    assert.equal(mutated.body, list.text)
    await clear()
  })

  // Each change of the address's confirmed list, and what the client reads.
  const MEMBER_ROWS = [
    { name: 'delete a member', rule: { op: 'delete', member: ['result', 0, 'value'] }, check: (doc, clean) => assert.deepEqual(Object.keys(doc.result[0]).sort(), Object.keys(clean.result[0]).filter(k => k !== 'value').sort()) },
    { name: 'null a member', rule: { op: 'set', member: ['result', 1, 'tx_hash'], value: null }, check: doc => assert.equal(doc.result[1].tx_hash, null) },
    { name: 'set a member to another kind', rule: { op: 'set', member: ['result', 0, 'value'], value: '5000' }, check: doc => assert.equal(doc.result[0].value, '5000') },
    { name: 'set the whole body', rule: { op: 'set', member: [], value: [] }, check: doc => assert.deepEqual(doc, []) },
    { name: 'a member this answer lacks', rule: { op: 'set', member: ['result', 7, 'value'], value: 1 }, check: (doc, clean) => assert.deepEqual(doc, clean) },
    { name: 'delete an entry', rule: { op: 'delete', member: ['result', 0] }, check: (doc, clean) => assert.deepEqual(doc.result, clean.result.slice(1)) },
    { name: 'duplicate entries', rule: { op: 'duplicate', member: ['result'] }, check: (doc, clean) => assert.deepEqual(doc.result, clean.result.flatMap(e => [e, e])) },
    { name: 'replace entries', rule: { op: 'replace-list', member: ['result'], entries: [{ tx_hash: 'x' }] }, check: doc => assert.deepEqual(doc.result, [{ tx_hash: 'x' }]) },
    { name: 'mix one in', rule: { op: 'mix-in', member: ['result'], entries: [{ tx_hash: 'x' }] }, check: (doc, clean) => assert.deepEqual(doc.result, [clean.result[0], { tx_hash: 'x' }, ...clean.result.slice(1)]) }
  ]
  for (const { name, rule, check } of MEMBER_ROWS) {
    test(`member mutation: ${name}`, async () => {
      const clean = (await fake.get(listPath(address))).json
      assert.equal(clean.result.length, 2)
      await mutate({ route: 'woc.confirmedUnspent', ...rule })
      const res = await fake.get(listPath(address))
      await clear()
      assert.equal(res.status, 200)
      check(res.json, clean)
      assert.deepEqual((await fake.get(listPath(address))).json, clean, 'cleared: the clean answer again')
    })
  }

  test('a rule with a path changes only that resource; a reset drops every rule', async () => {
    const cleanOther = (await fake.get(listPath(other))).text
    await mutate({ route: 'woc.confirmedUnspent', path: listPath(address), op: 'status', status: 404 })
    assert.equal((await fake.get(listPath(address))).status, 404)
    assert.equal((await fake.get(listPath(other))).text, cleanOther)
    await fake.post('/__control/reset', { scope: 'requests' })
    assert.equal((await fake.get(listPath(address))).status, 200)
  })

  // A plain request that does not follow redirects and keeps the raw bytes.
  const rawGet = path => new Promise((resolve, reject) => {
    http.get(fake.base + path, res => {
      const chunks = []
      res.on('data', c => chunks.push(c))
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }))
      res.on('error', reject)
    }).on('error', reject)
  })

  const TRANSPORT_ROWS = [
    { rule: { op: 'status', status: 204 }, check: (r) => { assert.equal(r.status, 204); assert.equal(r.body.length, 0) } },
    { rule: { op: 'status', status: 500 }, check: (r) => assert.equal(r.status, 500) },
    {
      rule: { op: 'redirect', status: 302, location: '/elsewhere' },
      check: (r) => { assert.equal(r.status, 302); assert.equal(r.headers.location, `${fake.base}/elsewhere`) }
    },
    { rule: { op: 'cut' }, check: (r, clean) => { assert.equal(r.status, 200); assert.deepEqual(r.body, clean.subarray(0, Math.floor(clean.length / 2))) } },
    { rule: { op: 'bom' }, check: (r, clean) => assert.deepEqual(r.body, Buffer.concat([Buffer.from('\ufeff'), clean])) },
    { rule: { op: 'content-type', type: 'text/html' }, check: (r, clean) => { assert.equal(r.headers['content-type'], 'text/html'); assert.deepEqual(r.body, clean) } },
    { rule: { op: 'body', body: '<html></html>' }, check: (r) => assert.equal(r.body.toString(), '<html></html>') }
  ]
  for (const { rule, check } of TRANSPORT_ROWS) {
    test(`transport mutation: ${rule.op} ${rule.status ?? ''}`, async () => {
      const clean = (await rawGet(listPath(address))).body
      await mutate({ route: 'woc.confirmedUnspent', ...rule })
      const res = await rawGet(listPath(address))
      await clear()
      check(res, clean)
    })
  }

  test('a reset mid-body promises the whole length and drops the connection', async () => {
    await mutate({ route: 'woc.tx', op: 'reset' })
    await assert.rejects(rawGet(`${WOC}/tx/${coin.txid}`).then(r => r.body.toString()))
    await clear()
    assert.equal((await fake.get(`${WOC}/tx/${coin.txid}`)).json.txid, coin.txid)
  })

  test('a list change applies to the ordinals index list as to any other', async () => {
    const list = `${API}/txos/address/${address}/unspent`
    const foreign = (await fake.get(`${API}/txos/address/${other}/unspent`)).json
    await mutate({ route: 'ordinals.txos', op: 'replace-list', member: [], entries: foreign })
    assert.deepEqual((await fake.get(list)).json, foreign)
    await clear()
  })

  // Carried transaction bytes: one output changed and serialised again.
  const RAW_RULES = [
    { what: 'a value of 2^63', change: { field: 'value', value: String(2n ** 63n) }, check: tx => assert.equal(tx.outputs[0].satoshis, 2n ** 63n) },
    { what: 'an emptied script', change: { field: 'script', script: 'empty' }, check: tx => assert.equal(tx.outputs[0].script.length, 0) },
    { what: 'a cut script', change: { field: 'script', script: 'cut' }, check: (tx, clean) => assert.equal(tx.outputs[0].script.length, Math.floor(clean.outputs[0].script.length / 2)) },
    { what: 'a data script that holds no record', change: { field: 'script', script: 'junk' }, check: tx => assert.equal(Buffer.from(tx.outputs[0].script).toString('latin1'), '\x00\x6a\x0cnot a record') },
    { what: 'the outputs cut to one', change: { field: 'outputs', output: 1 }, check: (tx, clean) => assert.deepEqual(tx.outputs, [clean.outputs[1]]) }
  ]
  for (const { what, change, check } of RAW_RULES) {
    test(`raw output mutation of hex and binary bytes: ${what}`, async () => {
      const paid = await spend(await fake.fund(address, 6000), key, [{ address: other, sats: 1000 }, { address, sats: 3000 }])
      assert.equal((await fake.post('/__control/inject', { hex: paid.hex })).status, 200)
      const clean = parseTxHex((await fake.get(`${WOC}/tx/${paid.txid}/hex`)).text)
      await mutate({ route: 'woc.txHex', op: 'raw-output', output: 0, ...change })
      await mutate({ route: 'woc.txRaw', op: 'raw-output', output: 0, ...change })
      const tx = parseTxHex((await fake.get(`${WOC}/tx/${paid.txid}/hex`)).text)
      const raw = (await rawGet(`${WOC}/tx/${paid.txid}/raw`)).body.toString('hex')
      await clear()
      assert.equal(raw, Buffer.from(tx.raw).toString('hex'), 'the binary route changed alike')
      check(tx, clean)
      assert.notEqual(tx.txid, paid.txid, 'the bytes no longer hash to the asked txid')
      assert.deepEqual(tx.inputs, clean.inputs)
    })
  }

  test('changes made together: every member of the rule changed in one answer', async () => {
    const clean = (await fake.get(listPath(address))).json
    await mutate({ route: 'woc.confirmedUnspent', op: 'all', changes: [{ op: 'set', member: ['result', 0, 'value'], value: 'x' }, { op: 'delete', member: ['result', 1, 'tx_hash'] }] })
    const got = (await fake.get(listPath(address))).json
    await clear()
    assert.equal(got.result[0].value, 'x')
    assert.ok(!('tx_hash' in got.result[1]))
    assert.equal(got.result[1].value, clean.result[1].value)
  })

  test('a body rule may answer found where the service said none', async () => {
    assert.equal((await fake.get(`${WOC}/tx/${coin.txid}/${coin.vout}/spent`)).status, 404)
    await mutate({ route: 'woc.spent', op: 'body', status: 200, type: 'application/json', body: '{"txid":"x"}' })
    const res = await fake.get(`${WOC}/tx/${coin.txid}/${coin.vout}/spent`)
    await clear()
    assert.equal(res.status, 200)
    assert.deepEqual(res.json, { txid: 'x' })
  })

  const BAD_RULES = [
    {},
    { route: 'woc.tx', op: 'raw-output', output: -1, field: 'value', value: '1' },
    { route: 'woc.tx', op: 'raw-output', output: 0, field: 'value', value: String(2n ** 64n) },
    { route: 'woc.tx', op: 'raw-output', output: 0, field: 'script', script: 'long' },
    { route: 'woc.tx', op: 'raw-output', output: 0, field: 'locktime' },
    { route: 'woc.tx', op: 'all', changes: [] },
    { route: 'woc.tx', op: 'all', changes: [{ op: 'duplicate', member: [] }] },
    { route: 'woc.tx', op: 'body', body: '{}', status: 404 },
    { route: 'woc.tx', op: 'explode' },
    { route: 'woc.tx', op: 'set', member: ['a'] },
    { route: 'woc.tx', op: 'delete', member: 'a.b' },
    { route: 'woc.tx', op: 'status', status: 418 },
    { route: 'woc.tx', op: 'redirect', status: 302, location: 'http://elsewhere/' },
    { route: 'woc.tx', op: 'mix-in', member: [], entries: [] },
    { route: 'woc.tx', op: 'content-type' }
  ]
  test('a rule that cannot be used is refused', async () => {
    for (const rule of BAD_RULES) {
      const res = await fake.post('/__control/mutation', rule)
      assert.equal(res.status, 400, JSON.stringify(rule))
    }
  })
})

describe('world snapshots', () => {
  let fake
  before(async () => { fake = await startFake() })
  after(() => fake.close())

  test('a restored world is the saved one, however often it is restored', async () => {
    const key = newKey()
    const address = key.toAddress()
    const coin = await fake.fund(address, 4000)
    await fake.post('/__control/confirm', {})
    assert.equal((await fake.post('/__control/world/save', { name: 'start' })).status, 200)
    const balance = () => fake.get(`${WOC}/address/${address}/balance`).then(r => r.json)
    const saved = await balance()

    for (let round = 0; round < 2; round++) {
      // Spend the coin and mine: the world moves on.
      const paid = await spend(coin, key, [{ address: newKey().toAddress(), sats: 3000 }])
      assert.equal((await fake.post('/__control/inject', { hex: paid.hex })).status, 200, `round ${round}`)
      await fake.post('/__control/confirm', {})
      await fake.fund(address, 100)
      assert.notDeepEqual(await balance(), saved)
      assert.equal((await fake.post('/__control/world/restore', { name: 'start' })).status, 200)
      assert.deepEqual(await balance(), saved)
      assert.equal((await fake.get(`${WOC}/tx/${paid.txid}`)).status, 404, 'the spend is gone')
      assert.equal((await fake.get(`${WOC}/tx/${coin.txid}/${coin.vout}/spent`)).status, 404, 'the coin is unspent again')
    }
    assert.equal((await fake.post('/__control/world/restore', { name: 'other' })).status, 400)
  })
})
