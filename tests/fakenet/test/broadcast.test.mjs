// The fake checks every broadcast like a node: a spend signed by @bsv/sdk is
// taken and shows up in the indexes and the live feed; a wrong signature, a
// double spend, a missing input and outputs above inputs are refused by each
// broadcast service in its own words.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { ARC_TX_STATUSES, LATER_REFUSALS } from '../services/arc.mjs'
import { newKey, openFeed, spend, startFake, withBadSignature, WOC } from '../testkit.mjs'

// The three broadcast services with the shape of their refusals.
const BROADCASTERS = {
  woc: {
    send: (fake, hex) => fake.post(`${WOC}/tx/raw`, { txhex: hex }),
    refusal: r => ({ status: r.status, text: r.text })
  },
  arc: {
    send: (fake, hex) => fake.post('/arc/v1/tx', { rawTx: hex }),
    refusal: r => ({ status: r.status, txStatus: r.json.txStatus, extraInfo: r.json.extraInfo })
  },
  operator: {
    send: (fake, hex) => fake.post('/operator/oi/submit', { txhex: hex }),
    refusal: r => ({ status: r.status, ok: r.json.ok, error: r.json.error })
  }
}

describe('broadcast', () => {
  let fake
  const alice = newKey()
  const bob = newKey()

  before(async () => { fake = await startFake() })
  after(() => fake.close())

  test('a correctly signed spend is accepted, indexed and pushed to the live feed', async () => {
    const coin = await fake.fund(alice.toAddress(), 10000)
    await fake.post('/__control/subscription', { id: 'aa'.repeat(32), addresses: [bob.toAddress()] })
    const feed = await openFeed(fake, 'aa'.repeat(32))
    const tx = await spend(coin, alice, [{ address: bob.toAddress(), sats: 6000 }, { address: alice.toAddress(), sats: 3900 }])

    const sent = await BROADCASTERS.woc.send(fake, tx.hex)
    assert.deepEqual({ status: sent.status, body: sent.json }, { status: 200, body: tx.txid })

    const history = await fake.get(`${WOC}/address/${bob.toAddress()}/unconfirmed/history`)
    assert.deepEqual(history.json.result, [{ tx_hash: tx.txid }])
    const unspent = await fake.get(`${WOC}/address/${bob.toAddress()}/unspent/all`)
    assert.deepEqual(unspent.json.result.map(u => [u.tx_hash, u.tx_pos, u.value, u.status]),
      [[tx.txid, 0, 6000, 'unconfirmed']])
    const aliceCoins = await fake.get(`${WOC}/address/${alice.toAddress()}/unspent/all`)
    assert.deepEqual(aliceCoins.json.result.map(u => [u.tx_hash, u.tx_pos, u.value, u.isSpentInMempoolTx]),
      [[coin.txid, 0, 10000, true], [tx.txid, 1, 3900, false]], 'the funding coin is marked spent, the change listed')

    const push = await feed.waitFor(m => m.push?.pub?.data?.id === tx.txid)
    feed.close()
    assert.equal(push.push.channel, feed.channel)
    assert.equal(Buffer.from(push.push.pub.data.transaction, 'base64').toString('hex'), tx.hex)

    const doc = await fake.get(`${WOC}/tx/${tx.txid}`)
    assert.deepEqual(doc.json.vout.map(o => [o.value, o.scriptPubKey.addresses]),
      [[0.00006, [bob.toAddress()]], [0.000039, [alice.toAddress()]]])
  })

  test('a spend whose signature has one byte changed is refused by every broadcaster', async () => {
    const expected = {
      woc: { status: 400, text: 'unexpected response code 500: 16: mandatory-script-verify-flag-failed (Signature must be zero for failed CHECK(MULTI)SIG operation)' },
      arc: { status: 461, txStatus: undefined, extraInfo: 'arc error 461: script verification failed for input 0: Signature must be zero for failed CHECK(MULTI)SIG operation' },
      operator: { status: 200, ok: false, error: '16: mandatory-script-verify-flag-failed (Signature must be zero for failed CHECK(MULTI)SIG operation)' }
    }
    for (const [name, broadcaster] of Object.entries(BROADCASTERS)) {
      const coin = await fake.fund(alice.toAddress(), 5000)
      const good = await spend(coin, alice, [{ address: bob.toAddress(), sats: 4000 }])
      const answer = await broadcaster.send(fake, withBadSignature(good.hex))
      assert.deepEqual(broadcaster.refusal(answer), expected[name], name)
      const stillUnspent = await fake.get(`${WOC}/address/${alice.toAddress()}/unspent/all`)
      assert.ok(stillUnspent.json.result.some(u => u.tx_hash === coin.txid && !u.isSpentInMempoolTx), `${name}: coin left unspent`)
    }
  })

  test('a double spend is refused while the first spend is in the mempool and after it is mined', async () => {
    const coin = await fake.fund(alice.toAddress(), 8000)
    const first = await spend(coin, alice, [{ address: bob.toAddress(), sats: 7000 }])
    const second = await spend(coin, alice, [{ address: alice.toAddress(), sats: 7500 }])
    assert.equal((await BROADCASTERS.arc.send(fake, first.hex)).json.txStatus, 'SEEN_ON_NETWORK')

    const inMempool = [
      ['woc', { status: 400, text: 'unexpected response code 500: 258: txn-mempool-conflict' }],
      ['arc', { status: 200, txStatus: 'DOUBLE_SPEND_ATTEMPTED', extraInfo: '' }],
      ['operator', { status: 200, ok: false, error: '258: txn-mempool-conflict' }]
    ]
    for (const [name, want] of inMempool) {
      assert.deepEqual(BROADCASTERS[name].refusal(await BROADCASTERS[name].send(fake, second.hex)), want, name)
    }
    const status = await fake.get(`/arc/v1/tx/${second.txid}`)
    assert.deepEqual([status.json.txStatus, status.json.competingTxs], ['DOUBLE_SPEND_ATTEMPTED', [first.txid]])

    await fake.post('/__control/confirm', {})
    const mined = await BROADCASTERS.woc.send(fake, second.hex)
    assert.deepEqual(BROADCASTERS.woc.refusal(mined), { status: 400, text: 'unexpected response code 500: Missing inputs' })
    // A node cannot tell a coin spent in a block from a parent it has not
    // seen: ARC parks the spend as an orphan, and the ledger never takes it.
    const orphan = await BROADCASTERS.arc.send(fake, second.hex)
    assert.deepEqual([orphan.json.txid, BROADCASTERS.arc.refusal(orphan)],
      [second.txid, { status: 200, txStatus: 'SEEN_IN_ORPHAN_MEMPOOL', extraInfo: 'Missing inputs' }])
    assert.equal((await fake.get(`/__control/tx/${second.txid}`)).status, 404)
    assert.equal((await fake.get(`/arc/v1/tx/${first.txid}`)).json.txStatus, 'MINED')
  })

  test('a status set for a txid is what ARC reports for it, until cleared', async () => {
    const coin = await fake.fund(alice.toAddress(), 6000)
    const tx = await spend(coin, alice, [{ address: bob.toAddress(), sats: 5000 }])
    await BROADCASTERS.woc.send(fake, tx.hex)
    const status = async () => (await fake.get(`/arc/v1/tx/${tx.txid}`)).json
    assert.equal((await fake.post('/__control/arc/status', { txid: tx.txid, txStatus: 'SEEN_IN_ORPHAN_MEMPOOL', extraInfo: 'parent unknown' })).status, 200)
    assert.deepEqual([(await status()).txStatus, (await status()).extraInfo, (await status()).txid], ['SEEN_IN_ORPHAN_MEMPOOL', 'parent unknown', tx.txid])
    await fake.post('/__control/arc/status', { txid: tx.txid, txStatus: null })
    assert.equal((await status()).txStatus, 'SEEN_ON_NETWORK')
    // A txid the ledger never saw answers the set status too.
    const unseen = 'cd'.repeat(32)
    await fake.post('/__control/arc/status', { txid: unseen, txStatus: 'REJECTED' })
    assert.equal((await fake.get(`/arc/v1/tx/${unseen}`)).json.txStatus, 'REJECTED')
    assert.equal((await fake.post('/__control/arc/status', { txid: 'nope', txStatus: 'MINED' })).status, 400)
  })

  test('each documented txStatus queued for the next broadcast is answered, held ones reaching the ledger', async () => {
    const held = status => !['UNKNOWN', 'REJECTED', 'DOUBLE_SPEND_ATTEMPTED'].includes(status)
    for (const txStatus of ARC_TX_STATUSES) {
      const coin = await fake.fund(alice.toAddress(), 5000)
      const tx = await spend(coin, alice, [{ address: bob.toAddress(), sats: 4000 }])
      assert.equal((await fake.post('/__control/arc/next-status', { txStatus, extraInfo: `about ${txStatus}` })).status, 200)
      const answer = await BROADCASTERS.arc.send(fake, tx.hex)
      assert.deepEqual([answer.status, answer.json.txStatus, answer.json.txid, answer.json.extraInfo],
        [200, txStatus, tx.txid, `about ${txStatus}`], txStatus)
      assert.equal((await fake.get(`/__control/tx/${tx.txid}`)).status, held(txStatus) ? 200 : 404, txStatus)
    }
    // The queue is used up: the next broadcast answers as ARC normally does.
    const coin = await fake.fund(alice.toAddress(), 5000)
    const tx = await spend(coin, alice, [{ address: bob.toAddress(), sats: 4000 }])
    assert.equal((await BROADCASTERS.arc.send(fake, tx.hex)).json.txStatus, 'SEEN_ON_NETWORK')
  })

  test('a queued status does not let an invalid spend in, and bad queue requests are refused', async () => {
    const coin = await fake.fund(alice.toAddress(), 5000)
    const good = await spend(coin, alice, [{ address: bob.toAddress(), sats: 4000 }])
    await fake.post('/__control/arc/next-status', { txStatus: 'QUEUED' })
    assert.equal((await BROADCASTERS.arc.send(fake, withBadSignature(good.hex))).status, 461)
    for (const body of [{ txStatus: 'CONFIRMED' }, { txStatus: 'MINED', extraInfo: 1 }, { txStatus: 'MINED', count: 0 }, {}]) {
      assert.equal((await fake.post('/__control/arc/next-status', body)).status, 400, JSON.stringify(body))
    }
    await fake.post('/__control/arc/next-status', { txStatus: 'REJECTED', count: 2 })
    await fake.post('/__control/reset', { scope: 'requests' })
    assert.equal((await BROADCASTERS.arc.send(fake, good.hex)).json.txStatus, 'SEEN_ON_NETWORK', 'a reset drops the queue')
  })

  test('an answer queued with a later refusal accepts first, keeps the ledger out and reports the refusal afterwards', async () => {
    // A spend of a coin another transaction already spent: ARC answers what
    // it reached within its wait, and only its status shows the refusal.
    const coin = await fake.fund(alice.toAddress(), 9000)
    const first = await spend(coin, alice, [{ address: bob.toAddress(), sats: 8000 }])
    assert.equal((await BROADCASTERS.woc.send(fake, first.hex)).status, 200)
    for (const later of LATER_REFUSALS) {
      const stale = await spend(coin, alice, [{ address: alice.toAddress(), sats: 8000 + later.length }])
      await fake.post('/__control/arc/next-status', { txStatus: 'STORED', extraInfo: 'stored', later })
      const answer = await BROADCASTERS.arc.send(fake, stale.hex)
      assert.deepEqual([answer.status, answer.json.txid, answer.json.txStatus, answer.json.extraInfo],
        [200, stale.txid, 'STORED', 'stored'], later)
      assert.equal((await fake.get(`/__control/tx/${stale.txid}`)).status, 404, later)
      assert.equal((await fake.get(`${WOC}/tx/${stale.txid}/hex`)).status, 404, later)
      assert.equal((await fake.get(`/arc/v1/tx/${stale.txid}`)).json.txStatus, later)
      assert.equal((await fake.get(`${WOC}/tx/${coin.txid}/${coin.vout}/spent`)).json.txid, first.txid, later)
    }
    // A valid spend stays out of the ledger too: the refusal is the network's word.
    const fresh = await fake.fund(alice.toAddress(), 4000)
    const valid = await spend(fresh, alice, [{ address: bob.toAddress(), sats: 3000 }])
    await fake.post('/__control/arc/next-status', { txStatus: 'SEEN_ON_NETWORK', later: 'REJECTED' })
    assert.equal((await BROADCASTERS.arc.send(fake, valid.hex)).json.txStatus, 'SEEN_ON_NETWORK')
    assert.equal((await fake.get(`/__control/tx/${valid.txid}`)).status, 404)
    assert.equal((await fake.get(`/arc/v1/tx/${valid.txid}`)).json.txStatus, 'REJECTED')
    // The queue entry is used up: the next broadcast of it answers as ARC does.
    assert.equal((await BROADCASTERS.arc.send(fake, valid.hex)).json.txStatus, 'SEEN_ON_NETWORK')
    assert.equal((await fake.get(`/__control/tx/${valid.txid}`)).status, 200)

    for (const body of [{ txStatus: 'STORED', later: 'MINED' }, { txStatus: 'REJECTED', later: 'REJECTED' },
      { txStatus: 'DOUBLE_SPEND_ATTEMPTED', later: 'SEEN_IN_ORPHAN_MEMPOOL' }, { txStatus: 'STORED', later: 7 }]) {
      assert.equal((await fake.post('/__control/arc/next-status', body)).status, 400, JSON.stringify(body))
    }
  })

  test('a handled fault keeps what the service did and loses only its answer', async () => {
    const coin = await fake.fund(alice.toAddress(), 6000)
    const tx = await spend(coin, alice, [{ address: bob.toAddress(), sats: 5000 }])
    await fake.post('/__control/fail', { route: 'operator.submit', status: 500, handled: true })
    assert.equal((await BROADCASTERS.operator.send(fake, tx.hex)).status, 500)
    assert.equal((await fake.get(`/__control/tx/${tx.txid}`)).status, 200)
    assert.equal((await fake.post('/__control/fail', { route: 'woc.tx', handled: true, delayMs: 5 })).status, 400)
  })

  test('missing inputs and outputs above inputs are refused before any script runs', async () => {
    const coin = await fake.fund(alice.toAddress(), 3000)
    const cases = [
      {
        name: 'input from an unknown transaction',
        tx: await spend({ ...coin, hex: (await spend(coin, alice, [{ address: alice.toAddress(), sats: 2900 }])).hex, vout: 0 },
          alice, [{ address: bob.toAddress(), sats: 100 }]),
        woc: 'unexpected response code 500: Missing inputs',
        arc: [460, 'arc error 460: parent transaction not found']
      },
      {
        name: 'outputs above inputs',
        tx: await spend(coin, alice, [{ address: bob.toAddress(), sats: 3001 }]),
        woc: 'unexpected response code 500: 16: bad-txns-in-belowout',
        arc: [465, 'arc error 465: transaction input satoshis is less than output satoshis: 3000 < 3001']
      }
    ]
    for (const c of cases) {
      const woc = await BROADCASTERS.woc.send(fake, c.tx.hex)
      assert.deepEqual([woc.status, woc.text], [400, c.woc], c.name)
      const arc = await BROADCASTERS.arc.send(fake, c.tx.hex)
      assert.deepEqual([arc.status, arc.json.extraInfo], c.arc, c.name)
    }
  })
})
