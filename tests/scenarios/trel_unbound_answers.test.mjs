// Payments over the real VNS whose services answer, but not about the asked
// transaction or output: a broadcast answer that names no txid, an ARC status
// of another transaction, a paymail destination whose amount is no whole
// number of satoshis or whose outputs list is of another kind, a WhatsOnChain
// spent answer whose spender does not spend the asked coin. Each decides
// nothing: a payment is booked as sent only when the ledger holds it, never
// answered as refused when the ledger holds it, never sent to an unreadable
// destination, and a coin is never retired on another output's spender.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { startFakenet } from './lib/fakenet.mjs'
import { PEOPLE, startWalletNode, walletKeys } from './lib/chat_world.mjs'
import { waitForTrel } from './lib/trel.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { P2PKH } = require('@bsv/sdk')

const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const ELSEWHERE = '17xUPZvcKAxUZw5RasDAbdEbj43CGoHm7z'
const NO_ADDRESS = 'that paymail host did not return a payment address'
const longcode = walletKeys(PEOPLE.alice.words).address

// A fake network and alice's wallet node funded with `sats`, for `body`.
async function withWallet (sats, body) {
  const fake = await startFakenet()
  let vns = null
  let root = null
  try {
    ;({ vns, root } = await startWalletNode(fake, 'alice', sats))
    await body(fake, vns)
  } finally {
    await vns?.stop()
    await fake.stop()
    if (root) rmSync(root, { recursive: true, force: true })
  }
}

// "trel pay": the answer's fields, ['sent', txid] or ['error', text].
async function pay (vns, destination, sats) {
  vns.send(`trel pay ${destination} ${sats}`)
  return (await waitForTrel(vns, ['sent', 'error'], { timeoutMs: 60000 })).fields
}

// The amounts the ledger shows paid to the address.
async function paidTo (fake, address) {
  const amounts = []
  for (const made of await fake.control.txs({ address })) {
    for (const out of made.outputs) if (out.address === address) amounts.push(out.satoshis)
  }
  return amounts.sort((a, b) => a - b)
}

// The ledger's record of the transaction, or null when the ledger never took it.
async function ledgerTx (fake, txid) {
  try {
    return await fake.control.tx(txid)
  } catch (e) {
    if (/answered 404/.test(e.message)) return null
    throw e
  }
}

// The operator refuses and WhatsOnChain cannot be reached: ARC is asked.
async function onlyArcAnswers (fake) {
  await fake.control.failNext('operator.submit', { status: 200, body: '{"ok":false}' })
  await fake.control.failNext('woc.broadcast', 500)
}

// ARC takes the transaction, WhatsOnChain does not show it, and ARC's status
// answer is `statusBody`.
async function arcTakesItUnseen (fake, statusBody) {
  await onlyArcAnswers(fake)
  await fake.control.mutate({ route: 'woc.txHex', op: 'status', status: 404 })
  await fake.control.mutate({ route: 'woc.tx', op: 'status', status: 404 })
  await fake.control.mutate({ route: 'arc.status', op: 'body', status: 200, body: statusBody })
}

test('a broadcast answer or a status decides only when it names the transaction', async () => {
  await withWallet(200000, async (fake, vns) => {
    const other = (await fake.control.fund(ELSEWHERE, 1000)).txid
    const rows = [
      {
        what: 'the operator says ok without the txid and never took it',
        sats: 3000,
        setup: () => fake.control.failNext('operator.submit', { status: 200, body: '{"ok":true}' }),
        sent: true
      },
      {
        what: 'the operator says ok naming another transaction and never took it',
        sats: 3100,
        setup: () => fake.control.failNext('operator.submit', { status: 200, body: JSON.stringify({ ok: true, txid: other }) }),
        sent: true
      },
      {
        what: 'ARC says seen on network without the txid and never took it',
        sats: 3200,
        setup: async () => {
          await onlyArcAnswers(fake)
          await fake.control.failNext('arc.broadcast', { status: 200, body: '{"txStatus":"SEEN_ON_NETWORK"}' })
        },
        sent: false
      },
      {
        what: 'ARC says seen on network with a malformed txid and never took it',
        sats: 3300,
        setup: async () => {
          await onlyArcAnswers(fake)
          await fake.control.failNext('arc.broadcast', { status: 200, body: JSON.stringify({ txStatus: 'MINED', txid: `${other}_0` }) })
        },
        sent: false
      },
      {
        what: 'ARC took it, WhatsOnChain does not show it, and the status answer is a refusal of another transaction',
        sats: 3400,
        setup: () => arcTakesItUnseen(fake, JSON.stringify({ txid: other, txStatus: 'REJECTED' })),
        sent: true
      },
      {
        what: 'ARC took it, WhatsOnChain does not show it, and the status answer names no transaction',
        sats: 3500,
        setup: () => arcTakesItUnseen(fake, '{"txStatus":"DOUBLE_SPEND_ATTEMPTED"}'),
        sent: true
      }
    ]
    const paid = []
    for (const row of rows) {
      await row.setup()
      const [event, detail] = await pay(vns, PAYEE, row.sats)
      await fake.control.clearMutations()
      if (row.sent) {
        assert.equal(event, 'sent', `${row.what}: VNS answered ${detail}`)
        const made = await ledgerTx(fake, detail)
        assert.ok(made, `${row.what}: booked as sent, but the ledger never took ${detail}`)
        assert.deepEqual(made.outputs.filter(o => o.address === PAYEE).map(o => o.satoshis), [row.sats], row.what)
        paid.push(row.sats)
      } else {
        assert.equal(event, 'error', `${row.what}: booked as sent`)
        assert.doesNotMatch(detail, /Nothing was sent/, row.what)
      }
      assert.deepEqual(await paidTo(fake, PAYEE), paid, `${row.what}: the ledger`)
    }
    // Nothing unsent was booked: the wallet pays on from coins the ledger holds.
    assert.equal((await pay(vns, PAYEE, 4000))[0], 'sent')
  })
})

test('a paymail destination with an unreadable amount or outputs list pays no one', async () => {
  await withWallet(200000, async (fake, vns) => {
    const host = 'paymail.test'
    const script = new P2PKH().lock(ELSEWHERE).toHex()
    const rows = [
      { what: 'a fraction of a satoshi', sats: 2999, p2p: { outputs: [{ script, satoshis: 2999.9 }], reference: 'r1' } },
      { what: 'outputs as an object beside an output', sats: 3003, p2p: { outputs: { script, satoshis: 3003 }, output: script, reference: 'r3' } },
      { what: 'outputs as a text beside an address', sats: 3004, p2p: { outputs: script, address: ELSEWHERE, reference: 'r4' } }
    ]
    for (const row of rows) {
      await fake.control.paymail('foreign-host', { host, p2p: { status: 200, body: row.p2p } })
      const [event, detail] = await pay(vns, `bob@${host}`, row.sats)
      assert.equal(event, 'error', `${row.what}: VNS answered ${event} ${detail}`)
      assert.match(detail, new RegExp(NO_ADDRESS), row.what)
      assert.deepEqual(await paidTo(fake, ELSEWHERE), [], `${row.what}: the ledger`)
    }
    // The same host answering a whole amount is paid.
    await fake.control.paymail('foreign-host', { host, p2p: { status: 200, body: { outputs: [{ script, satoshis: 3005 }], reference: 'r5' } } })
    assert.equal((await pay(vns, `bob@${host}`, 3005))[0], 'sent')
    assert.deepEqual(await paidTo(fake, ELSEWHERE), [3005])
  })
})

test('a spent answer whose spender does not spend the coin does not retire it', async () => {
  await withWallet(5000, async (fake, vns) => {
    // A transaction of the same world that spends none of the wallet's coins.
    const unrelated = (await fake.control.fund(ELSEWHERE, 1000)).txid
    await onlyArcAnswers(fake)
    const queued = await fetch(`${fake.controlUrl}/arc/next-status`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ txStatus: 'DOUBLE_SPEND_ATTEMPTED' })
    })
    assert.equal(queued.status, 200, await queued.text())
    await fake.control.mutate({ route: 'woc.spent', op: 'body', status: 200, body: JSON.stringify({ txid: unrelated, vin: 0, status: 'confirmed' }) })
    const [event] = await pay(vns, PAYEE, 2000)
    await fake.control.clearMutations()
    assert.equal(event, 'error')
    assert.deepEqual(await paidTo(fake, PAYEE), [], 'ARC refused it: nothing on the ledger')

    // The coin is unspent on the ledger and still the wallet's to pay with.
    const [again, detail] = await pay(vns, PAYEE, 2000)
    assert.equal(again, 'sent', `VNS answered: ${detail}`)
    assert.deepEqual(await paidTo(fake, PAYEE), [2000])
  })
})
