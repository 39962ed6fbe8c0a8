// The read side and the test hooks of the fake: balances of funded addresses,
// paging with page tokens, the operator's index and identity keys, injected
// 429/500/delay answers seen by a plain HTTP client, and wrong input answered
// the way the real services answer it.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import WebSocket from 'ws'
import { newKey, openFeed, spend, startFake, WOC } from '../testkit.mjs'

describe('services', () => {
  let fake
  before(async () => { fake = await startFake() })
  after(() => fake.close())

  test('two funded addresses have the right balances, single and bulk, through a block and a spend', async () => {
    const keyA = newKey()
    const [a, b] = [keyA.toAddress(), newKey().toAddress()]
    const coinA = await fake.fund(a, 1500)
    await fake.fund(b, 2700)
    await fake.fund(a, 300)
    const balances = async () => {
      const single = await Promise.all([a, b].map(async x => (await fake.get(`${WOC}/address/${x}/balance`)).json))
      const bulk = (await fake.post(`${WOC}/addresses/balance`, { addresses: [a, b] })).json
      assert.deepEqual(bulk.map(row => [row.address, row.balance, row.error]), [[a, single[0], ''], [b, single[1], '']])
      return single
    }
    assert.deepEqual(await balances(), [{ confirmed: 0, unconfirmed: 1800 }, { confirmed: 0, unconfirmed: 2700 }])
    await fake.post('/__control/confirm', {})
    assert.deepEqual(await balances(), [{ confirmed: 1800, unconfirmed: 0 }, { confirmed: 2700, unconfirmed: 0 }])
    const payment = await spend(coinA, keyA, [{ address: b, sats: 1400 }])
    assert.equal((await fake.post(`${WOC}/tx/raw`, { txhex: payment.hex })).status, 200)
    assert.deepEqual(await balances(), [{ confirmed: 1800, unconfirmed: -1500 }, { confirmed: 2700, unconfirmed: 1400 }],
      'a mempool spend of a confirmed coin counts against the unconfirmed balance')
  })

  test('confirmed history pages with tokens that must be percent-encoded', async () => {
    await fake.post('/__control/config', { pageSize: 2 })
    const address = newKey().toAddress()
    const funded = []
    for (const sats of [100, 200, 300]) funded.push((await fake.fund(address, sats)).txid)
    await fake.post('/__control/confirm', {})

    const seen = []
    let token = ''
    do {
      const query = token ? `?limit=1000&token=${encodeURIComponent(token)}` : '?limit=1000'
      const page = await fake.get(`${WOC}/address/${address}/confirmed/history${query}`)
      assert.equal(page.status, 200)
      seen.push(...page.json.result.map(r => r.tx_hash))
      token = page.json.nextPageToken ?? ''
      if (token) assert.match(token, /[+/]/, 'tokens hold + and /')
      if (token) {
        const raw = await fake.get(`${WOC}/address/${address}/confirmed/history?limit=1000&token=${token}`)
        assert.equal(raw.status, 400, 'an unencoded token is refused')
      }
    } while (token)
    await fake.post('/__control/config', { pageSize: 1000 })
    assert.deepEqual(seen.sort(), [...funded].sort())
  })

  test('unconfirmed history pages by limit and token only: an offset reads the first page again', async () => {
    const address = newKey().toAddress()
    const funded = []
    for (let i = 0; i < 5; i++) funded.push((await fake.fund(address, 100 + i)).txid)
    const newestFirst = [...funded].reverse()
    const page = async query => (await fake.get(`${WOC}/address/${address}/unconfirmed/history${query}`)).json
    const first = await page('?limit=2')
    assert.deepEqual(first.result.map(r => r.tx_hash), newestFirst.slice(0, 2))
    assert.deepEqual((await page('?limit=2&offset=2')).result, first.result, 'offset is no paging parameter')
    const second = await page(`?limit=2&token=${encodeURIComponent(first.nextPageToken)}`)
    assert.deepEqual(second.result.map(r => r.tx_hash), newestFirst.slice(2, 4))
    const last = await page(`?limit=2&token=${encodeURIComponent(second.nextPageToken)}`)
    assert.deepEqual([last.result.map(r => r.tx_hash), last.nextPageToken], [newestFirst.slice(4), undefined])
  })

  test('the operator lists txids by kind word and by address, split into zeroconf and confirmed, and serves identity keys', async () => {
    const parlo = fake.settings.protocol_addresses.parlo.current
    const early = (await fake.fund(parlo, 1000)).txid
    await fake.post('/__control/confirm', {})
    const late = (await fake.fund(parlo, 1000)).txid
    const txids = async (q, kind) => (await fake.get(`/operator/oi/oracle/${q}/txids?limit=2000&offset=0${kind ? `&kind=${kind}` : ''}`)).json.txids
    const cases = [['parlo', 'zeroconf', [late]], ['parlo', 'confirmed', [early]], [parlo, '', [late, early]], ['dm', '', []]]
    for (const [q, kind, want] of cases) assert.deepEqual(await txids(q, kind), want, `${q} ${kind}`)

    const pubkey = newKey().toPublicKey().toString()
    await fake.post('/__control/pki', { handle: '@Alice', pubkey })
    const found = await fake.get('/operator/api/bsvalias/id/alice@fakenet.test')
    assert.deepEqual(found.json, { bsvalias: '1.0', handle: 'alice@fakenet.test', pubkey })
    const lookups = [['bob@fakenet.test', 404, 'unknown handle'], ['alice@elsewhere.test', 404, 'unknown paymail host'], ['alice', 400, 'paymail required']]
    for (const [paymail, status, error] of lookups) {
      const r = await fake.get(`/operator/api/bsvalias/id/${paymail}`)
      assert.deepEqual([r.status, r.json.error], [status, error], paymail)
    }
  })

  test('injected faults are answered to a plain HTTP client for the next N requests only', async () => {
    const address = newKey().toAddress()
    await fake.post('/__control/reset', { scope: 'requests' })
    const rules = [
      { rule: { route: 'woc.unspent', status: 429, count: 2 }, path: `${WOC}/address/${address}/unspent`, statuses: [429, 429, 200] },
      { rule: { route: '/arc/', status: 500 }, path: `/arc/v1/tx/${'ab'.repeat(32)}`, statuses: [500, 404] }
    ]
    for (const { rule, path, statuses } of rules) {
      await fake.post('/__control/fail', rule)
      const got = []
      for (let i = 0; i < statuses.length; i++) got.push((await fake.get(path)).status)
      assert.deepEqual(got, statuses, rule.route)
    }
    await fake.post('/__control/fail', { route: 'woc.balance', delayMs: 300 })
    const started = Date.now()
    const slow = await fake.get(`${WOC}/address/${address}/balance`)
    assert.ok(Date.now() - started >= 300 && slow.status === 200, 'delayed, then answered normally')

    const counts = (await fake.get('/__control/counts')).json
    assert.deepEqual(counts.routes, { 'woc.unspent': 3, 'arc.status': 2, 'woc.balance': 1 })
    // Each path on its own, as the scenario tests count one address's polls.
    assert.equal(counts.paths[`${WOC}/address/${address}/unspent`], 3)
    assert.equal(counts.paths[`${WOC}/address/${address}/balance`], 1)
  })

  test('the live feed closes on a bad token, pings with {} and counts the {} answers', async () => {
    const refused = new WebSocket(fake.settings.junglebus.websocket_url)
    await new Promise(resolve => refused.once('open', resolve))
    refused.send(JSON.stringify({ connect: { name: 'test', token: 'forged' }, id: 1 }))
    const [code] = await new Promise(resolve => refused.once('close', (...args) => resolve(args)))
    assert.equal(code, 3500)

    await fake.post('/__control/config', { pingMs: 100 })
    const feed = await openFeed(fake, 'bb'.repeat(32))
    await fake.post('/__control/config', { pingMs: 25000 })
    await feed.waitFor(m => Object.keys(m).length === 0)
    feed.ws.send('{}')
    const deadline = Date.now() + 3000
    let connections
    do {
      connections = (await fake.get('/__control/feed')).json.connections
    } while (connections[0]?.pongs !== 1 && Date.now() < deadline)
    feed.close()
    assert.deepEqual(connections.map(c => [c.connected, c.channels, c.pongs]), [[true, [feed.channel], 1]])
  })

  test('wrong input is answered like the real service and the fake keeps serving', async () => {
    const cases = [
      ['GET', `${WOC}/tx/${'00'.repeat(32)}`, undefined, 404],
      ['GET', `${WOC}/tx/${'00'.repeat(32)}/hex`, undefined, 404],
      ['POST', `${WOC}/tx/raw`, { txhex: '0100zz' }, 400, 'unexpected response code 500: TX decode failed'],
      ['POST', `${WOC}/tx/raw`, { txhex: '01000000' }, 400, 'unexpected response code 500: TX decode failed'],
      ['POST', `${WOC}/txs`, 'not json', 400],
      ['POST', `${WOC}/txs`, { txids: Array(21).fill('00'.repeat(32)) }, 400],
      ['GET', `${WOC}/address/not-an-address/balance`, undefined, 400],
      ['GET', `/arc/v1/tx/${'00'.repeat(32)}`, undefined, 404, 'transaction not found'],
      ['POST', '/arc/v1/tx', { rawTx: 'beef' }, 400],
      ['GET', `/junglebus/v1/transaction/get/${'00'.repeat(32)}`, undefined, 401],
      ['POST', '/__control/fund', { address: 'nope', sats: 1 }, 400],
      ['GET', '/nowhere', undefined, 404]
    ]
    for (const [method, path, body, status, text] of cases) {
      const r = method === 'GET' ? await fake.get(path) : await fake.post(path, body)
      assert.equal(r.status, status, `${method} ${path}`)
      if (text) assert.ok(r.text.includes(text), `${path}: ${r.text}`)
    }
    const bulk = await fake.post(`${WOC}/txs`, { txids: ['00'.repeat(32)] })
    assert.deepEqual(bulk.json, [{ txid: '00'.repeat(32), error: 'unknown' }])
    assert.equal((await fake.get('/__control/health')).status, 200)
  })
})
