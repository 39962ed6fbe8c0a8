// What WhatsOnChain answers never decides wrongly what the wallet owns: the
// real VNS over its pipe against the fake network, with one funded wallet.
// An unspent listing whose "error" names a failure, or one cut short, keeps
// the coins VNS knew, a coin value above the money supply never reaches a
// balance, an unconfirmed transaction whose answer does not read whole never
// shows a coin spent, and an index that sends its pages slowly holds a
// payment no longer than one listing's deadline.
import { test, before, after, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { startFakenet } from './lib/fakenet.mjs'
import { startWalletNode, walletKeys, PEOPLE } from './lib/chat_world.mjs'
import { waitForTrel } from './lib/trel.mjs'

const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const longcode = walletKeys(PEOPLE.alice.words).address

let fake
let vns
let root

before(async () => {
  fake = await startFakenet()
  ;({ vns, root } = await startWalletNode(fake, 'alice', 50000))
})
afterEach(async () => {
  await fake.control.reset('requests')
  await fake.control.configure({ pageSize: 1000 })
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

// The sats of the longcode's unspent outputs in the fake's ledger.
async function ledgerBalance () {
  let sats = 0
  for (const tx of await fake.control.txs({ address: longcode })) {
    for (const out of tx.outputs) {
      if (out.address === longcode && out.spentBy === null) sats += out.satoshis
    }
  }
  return sats
}

// The balance of a fresh "trel status" line and of "trel balance", as printed.
async function shownBalances () {
  vns.send('trel status')
  const status = await waitForTrel(vns, 'status', { timeoutMs: 30000 })
  vns.send('trel balance')
  const balance = await waitForTrel(vns, 'balance')
  return { status: status.fields[2], balance: balance.fields[1] }
}

// Waits out the 8 s for which an address's listing, once read, is not read again.
function pastListingCache () {
  return new Promise(resolve => setTimeout(resolve, 8500))
}

// "trel pay" to the payee; the amounts the fake's ledger shows paid to it.
async function payAndReadBack (sats, timeoutMs) {
  vns.send(`trel pay ${PAYEE} ${sats}`)
  const sent = await waitForTrel(vns, 'sent', { timeoutMs })
  const tx = await fake.control.tx(sent.fields[1])
  return tx.outputs.filter((o) => o.address === PAYEE).map((o) => o.satoshis)
}

test('a coin value above the money supply never reaches a balance', async () => {
  const known = String(await ledgerBalance())
  assert.equal(known, '50000')
  // Written by hand: the value does not fit a JavaScript number.
  const impossible = `{"address":"${longcode}","script":"","result":[{"height":1,"tx_pos":0,` +
    `"tx_hash":"${'ab'.repeat(32)}","value":9223372036854775000,"isSpentInMempoolTx":false,` +
    '"status":"confirmed"}],"error":""}'
  await fake.control.failNext('woc.unspentAll', { status: 200, body: impossible }, 1000)
  assert.deepEqual(await shownBalances(), { status: known, balance: known })
})

test('an unspent listing that reports an error keeps the coins VNS knew', async () => {
  const known = String(await ledgerBalance())
  assert.deepEqual(await shownBalances(), { status: known, balance: known })
  // WhatsOnChain's 200 with an error and an empty list, and the flat listing down.
  const reported = JSON.stringify({ address: longcode, script: '', result: [], error: 'Internal Server Error' })
  await fake.control.failNext('woc.unspentAll', { status: 200, body: reported }, 1000)
  await fake.control.failNext('woc.unspent', 500, 1000)
  assert.deepEqual(await shownBalances(), { status: known, balance: known })
  // A paid action still finds the coins.
  assert.deepEqual(await payAndReadBack(1200, 30000), [1200])
})

test('an unspent listing cut short keeps the coins VNS knew', async () => {
  for (let i = 0; i < 4; i++) await fake.control.fund(longcode, 700 + i)
  await fake.control.confirm()
  const known = String(await ledgerBalance())
  assert.deepEqual(await shownBalances(), { status: known, balance: known })
  // One coin a page: the first page answers, every later one fails, and the
  // flat listing is down, so no listing names every coin.
  await fake.control.configure({ pageSize: 1 })
  await fake.control.failNext('woc.unspentAll', { delayMs: 1 }, 1)
  await fake.control.failNext('woc.unspentAll', 500, 1000)
  await fake.control.failNext('woc.unspent', 500, 1000)
  assert.deepEqual(await shownBalances(), { status: known, balance: known })
})

test('an unconfirmed transaction whose answer does not read never shows a coin spent', async (t) => {
  t.after(() => fake.control.clearMutations())
  await fake.control.confirm()
  const coin = (await fake.control.txs({ address: longcode }))
    .flatMap(tx => tx.outputs.map(out => ({ txid: tx.txid, ...out })))
    .find(out => out.address === longcode && out.spentBy === null)
  // An unconfirmed payment to the longcode: its unconfirmed history then
  // names one transaction, read in a batch and, failing that, alone.
  const pending = await fake.control.fund(longcode, 700)
  const known = String(await ledgerBalance())
  await pastListingCache()
  await shownBalances()  // the status after a new coin shows it from the next refresh on
  const clean = await shownBalances()
  assert.deepEqual(clean, { status: known, balance: known })
  // Its inputs changed to name the longcode's own coin: the document no
  // longer spells the transaction, so it is no word on what is spent.
  const spendsCoin = at => ({
    op: 'all',
    changes: [
      { op: 'set', member: [...at, 'vin', 0, 'txid'], value: coin.txid },
      { op: 'set', member: [...at, 'vin', 0, 'vout'], value: coin.vout }
    ]
  })
  await fake.control.mutate({ route: 'woc.txs', ...spendsCoin([0]) })
  await fake.control.mutate({ route: 'woc.tx', path: `/woc/v1/bsv/main/tx/${pending.txid}`, ...spendsCoin([]) })
  await pastListingCache()
  const shown = await shownBalances()
  assert.ok(shown.status === clean.status || shown.status === '-', `status ${shown.status}`)
  assert.equal(shown.balance, clean.balance)
})

test('an index that sends its pages slowly holds a payment only for the listing deadline', async () => {
  for (let i = 0; i < 45; i++) await fake.control.fund(longcode, 1000)
  await fake.control.confirm()
  await fake.control.configure({ pageSize: 1 })
  // Each page of the longcode's full listing takes 3 s: its 40 pages would
  // hold the payment two minutes; one listing's deadline is 30 s.
  await fake.control.failNext(`/woc/v1/bsv/main/address/${longcode}/unspent/all`, { delayMs: 3000 }, 1000)
  assert.deepEqual(await payAndReadBack(1500, 75000), [1500])
})
