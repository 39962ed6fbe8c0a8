// Every road that spends money, while a service cannot be read, over the real
// VNS and the fake network. Each paid action (a chat message, a join with a
// fee, a join-fee record, a ban, the profile save, "trel pay", "trel sweep",
// and on bob's node a presence post) meets each way the coins cannot be
// told: alice's ordinals list failing, her ordinals list cut by the page
// cap, and bob's coin listings failing since his node started. Each is answered with the
// one held-back or could-not-count text, never as an empty or short wallet,
// and nothing reaches the ledger; the status line and "trel balance" say
// that their figure is not current. Once the service answers again the next
// action goes out at once and the status is whole. Then a coin the same key
// spent elsewhere, mined, while the listings still offer it: the payment is
// made with the other coins, and the refusal never calls that spender
// unconfirmed.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { injectSigned, joinChannel, ownArrival, seedChannelRecords } from './lib/channels.mjs'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet } from './lib/intake_world.mjs'
import { serveAlways, txoListPath } from './lib/ordinals_world.mjs'
import { waitForTrel } from './lib/trel.mjs'
import { startVns } from './lib/vns.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { HD, Mnemonic, P2PKH, Transaction } = require('@bsv/sdk')

const SEP = '\x1f'
const LONG = { timeoutMs: 60000 }
const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const ELSEWHERE = '17xUPZvcKAxUZw5RasDAbdEbj43CGoHm7z'
// Where carol pays: nobody else pays there.
const CAROL_PAYEE = '1111111111111111111114oLvT2'
const HELD_BACK = 'error: coins are held back because the ordinals index could not be read. Try again in a moment.'
const UNREAD = 'error: coins could not be counted because the coin listing could not be read. Try again in a moment.'
// What a wallet that holds coins must never be told while they are held.
const VERDICTS = /only have 0 sats|you have 0 |only inscribed|no coins on/

// A full page of plain coins as the index lists them: a list that answers
// with it for every page never ends, and is cut by the page cap.
const fullPage = address => JSON.stringify(Array.from({ length: 100 }, (_, i) => ({
  outpoint: `${'c'.repeat(64)}_${i}`,
  txid: 'c'.repeat(64),
  vout: i,
  satoshis: 1000,
  owner: address,
  spend: '',
  origin: null,
  data: {}
})))

const woc = address => `/woc/v1/bsv/main/address/${address}`
// Every unspent listing of the address answers 500.
async function failCoinListings (fake, address) {
  for (const route of ['/unspent', '/unconfirmed/unspent', '/confirmed/unspent']) {
    await serveAlways(fake, woc(address) + route, 500)
  }
}

let fake
const nodes = {}
const roots = []
const alice = walletKeys(PEOPLE.alice.words).address
const bob = walletKeys(PEOPLE.bob.words).address
const carol = walletKeys(PEOPLE.carol.words).address
// Where each node sits between the rounds (alice administers "lobby"; bob
// would be asked its join fee there).
const HOME = { alice: 'lobby', bob: 'dev' }

async function startNode (handle, { sats, beforeStart = async () => {} }) {
  const { words } = PEOPLE[handle]
  const keys = walletKeys(words)
  await fake.control.setPki(handle, keys.identityPub)
  for (const s of sats) await fake.control.fund(keys.address, s)
  await fake.control.confirm()
  await beforeStart()
  const root = rootWithWallet(handle, words)
  roots.push(root)
  nodes[handle] = await startVns({ root, settings: intakeSettings(fake, null) })
  return nodes[handle]
}

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  // alice administers "lobby", where carol was seen: she can ban and set its fee.
  await injectSigned(fake, 'admin', 'alice', { type: 'admin_claim', channel: 'lobby', handle: 'alice', join_fee: 0.00001 }, walletKeys(PEOPLE.alice.words).identity)
  await injectSigned(fake, 'join', 'carol', { type: 'channel_join', channel: 'lobby', handle: 'carol' }, walletKeys(PEOPLE.carol.words).identity)
  await fake.control.confirm()
  await joinChannel(await startNode('alice', { sats: [6000, 6000, 6000] }), 'lobby')
  // bob's node never reads his coins: his listings fail from the start.
  await joinChannel(await startNode('bob', { sats: [9000], beforeStart: () => failCoinListings(fake, bob) }), HOME.bob)
  await startNode('carol', { sats: [7000, 3000] })
})

after(async () => {
  for (const vns of Object.values(nodes)) await vns.stop()
  await fake?.stop()
  for (const root of roots) rmSync(root, { recursive: true, force: true })
})

const ledgerSize = async () => (await fake.control.txs()).length

// The sats of the address's unspent outputs in the fake's ledger.
async function ledgerBalance (address) {
  let sats = 0
  for (const tx of await fake.control.txs({ address })) {
    for (const out of tx.outputs) if (out.address === address && out.spentBy === null) sats += out.satoshis
  }
  return sats
}

// The paid actions; `admin` ones need the channel's admin, `only` ones run
// on that node alone. Presence comes last: it moves the node to another
// channel.
const ACTIONS = [
  { name: 'a chat message', lines: 'say hello' },
  { name: 'a join with a fee', lines: ['join channel', 'zed-home'] },
  { name: 'a join-fee record', lines: 'set join fee 0.0002', admin: true },
  { name: 'a ban', lines: 'ban carol', admin: true },
  { name: 'the profile save', lines: 'save' },
  { name: 'trel pay', lines: `trel pay ${PAYEE} 1500` },
  { name: 'trel sweep', lines: 'trel sweep' },
  { name: 'a presence post', lines: ['channel lookup on', 'join channel', 'den'], only: 'bob', moves: true }
]

// Runs the action, answering its question with yes; the lines it printed
// once its refusal `text` was seen.
async function refusedWith (vns, action, text) {
  const mark = vns.mark()
  // Only what this action prints answers it.
  vns.cursor = mark
  for (const line of [].concat(action.lines)) vns.send(line)
  const asks = l => l.startsWith('[VN-CONFIRM]') || l.startsWith('[VN-JOIN-FEE]')
  const first = await vns.waitFor(l => asks(l) || l.includes(text), LONG)
  if (asks(first.line)) {
    vns.send(first.line.startsWith('[VN-JOIN-FEE]') ? 'Y' : 'yes')
    await vns.waitFor(l => l.includes(text), LONG)
  }
  return vns.linesSince(mark)
}

// "trel status" until a status line (a background refresh may print one
// computed before) matches `wanted`; then "trel balance". Their fields.
async function shownBalances (vns, wanted) {
  vns.cursor = vns.mark()
  vns.send('trel status')
  const status = await vns.waitFor(l => l.startsWith(`[VN-TREL]${SEP}status${SEP}`) && wanted(l.split(SEP).slice(1)), LONG)
  vns.cursor = vns.mark()
  vns.send('trel balance')
  const balance = await waitForTrel(vns, 'balance', LONG)
  return { status: status.fields, balance: balance.fields }
}
const notCurrent = fields => fields.at(-1) === 'not-current'

// The node back in its channel with channel lookup off, as every round starts.
async function backHome (vns, who) {
  vns.send('channel lookup off')
  await vns.waitFor(`[VN-LOOKUP]${SEP}off`)
  await joinChannel(vns, HOME[who], LONG)
  await vns.waitFor(ownArrival, LONG)
}

// The change of a node's own payments of the last 20 s is plain money by
// construction and pays whatever the index says: a fault's rows start once
// no change is that recent.
const outlastRecentChange = () => new Promise(resolve => setTimeout(resolve, 21000))

const FAULTS = [
  { what: "bob's coin listings have failed since his node started", who: 'bob', address: bob, text: UNREAD, set: async () => {} },
  { what: "alice's ordinals list fails", who: 'alice', address: alice, text: HELD_BACK, set: () => serveAlways(fake, txoListPath(alice), 500) },
  { what: "alice's ordinals list is cut by the page cap", who: 'alice', address: alice, text: HELD_BACK, set: () => serveAlways(fake, txoListPath(alice), { status: 200, body: fullPage(alice) }) }
]

for (const fault of FAULTS) {
  test(`${fault.what}: every paid action says why, pays nothing, and pays at once when it lifts`, async () => {
    const vns = nodes[fault.who]
    if (fault.who === 'alice') await outlastRecentChange()
    await fault.set()
    // The figures shown are the coins as last known, said to be not current
    // (the status refresh reads the failing service first).
    const whole = await ledgerBalance(fault.address)
    const held = await shownBalances(vns, notCurrent)
    assert.equal(held.balance.at(-1), 'not-current', `balance ${held.balance}`)
    if (fault.who === 'alice') {
      assert.equal(held.status[2], String(whole))
      assert.equal(held.balance[1], String(whole))
    }
    let moved = false
    for (const action of ACTIONS) {
      if ((action.admin && fault.who !== 'alice') || (action.only && action.only !== fault.who)) continue
      moved ||= Boolean(action.moves)
      const before = await ledgerSize()
      const printed = await refusedWith(vns, action, fault.text)
      assert.ok(!printed.some(l => VERDICTS.test(l)), `${action.name}: ${printed.filter(l => VERDICTS.test(l))}`)
      assert.ok(!printed.some(l => l.startsWith('[VN-SPEND]')), `${action.name}: no spend`)
      assert.equal(await ledgerSize(), before, `${action.name}: nothing reached the ledger`)
    }

    await fake.control.reset('requests')
    if (moved) await backHome(vns, fault.who)
    // The status right after is whole, and a message goes out on the first try.
    const now = String(await ledgerBalance(fault.address))
    const shown = await shownBalances(vns, f => f.length === 4 && f[2] === now)
    assert.deepEqual([shown.balance[1], shown.balance.length], [now, 3])
    const before = await ledgerSize()
    const mark = vns.mark()
    vns.send('say it reads again')
    await vns.waitFor(l => l.startsWith('[VN-SPEND]'), LONG)
    assert.ok(!vns.linesSince(mark).some(l => l.startsWith('error:')), vns.linesSince(mark).join('\n'))
    assert.equal(await ledgerSize(), before + 1, 'one payment')
  })
}

test('a payment the held-back coins could not cover either is insufficient funds', async () => {
  const vns = nodes.alice
  await outlastRecentChange()
  await serveAlways(fake, txoListPath(alice), 500)
  await shownBalances(vns, notCurrent)
  const before = await ledgerSize()
  vns.send(`trel pay ${PAYEE} 90000`)
  const refused = await waitForTrel(vns, ['sent', 'error'], LONG)
  await fake.control.reset('requests')
  assert.equal(refused.fields[0], 'error')
  assert.match(refused.fields[1], /^error: insufficient funds\. Need 900\d\d sats, you have [1-9]\d* in your Trel wallet\.$/)
  assert.equal(await ledgerSize(), before)
})

// The longcode's key of carol's wallet, as another device of it holds it.
function carolKey () {
  const seed = Mnemonic.fromString(PEOPLE.carol.words).toSeed('')
  return HD.fromSeed(seed).derive("m/44'/236'/1'/0/0").privKey
}

// Spends carol's coin of `sats` from another device, in a block.
async function spendElsewhereMined (sats) {
  const made = (await fake.control.txs({ address: carol })).find(t => t.outputs.some(o => o.address === carol && o.satoshis === sats))
  const vout = made.outputs.find(o => o.address === carol && o.satoshis === sats).vout
  const tx = new Transaction()
  tx.addInput({ sourceTransaction: Transaction.fromHex(made.hex), sourceOutputIndex: vout, unlockingScriptTemplate: new P2PKH().unlock(carolKey()) })
  tx.addOutput({ satoshis: sats - 20, lockingScript: new P2PKH().lock(ELSEWHERE) })
  await tx.sign()
  await fake.control.inject(tx.toHex())
  await fake.control.confirm()
}

test('a coin spent elsewhere and mined is retired by the refusal and the other coins pay', async () => {
  const vns = nodes.carol
  vns.send('trel status')
  await vns.waitFor(l => l.startsWith(`[VN-TREL]${SEP}status${SEP}`) && l.split(SEP)[3] === '10000', LONG)
  await spendElsewhereMined(7000)
  // The listings fail: the node keeps offering the coin it read.
  await failCoinListings(fake, carol)

  // Only the spent coin could pay this: refused, without calling its spender unconfirmed.
  const mark = vns.mark()
  vns.send(`trel pay ${CAROL_PAYEE} 6000`)
  const refused = await waitForTrel(vns, ['sent', 'error'], LONG)
  assert.deepEqual(refused.fields, ['error', 'error: that coin is already spent in a mined transaction. Nothing was sent.'])
  assert.ok(!vns.linesSince(mark).some(l => l.includes('unconfirmed')))
  assert.deepEqual(await fake.control.txs({ address: CAROL_PAYEE }), [])

  // The coin stays retired: the next payment goes out with the other one at once.
  vns.send(`trel pay ${CAROL_PAYEE} 1000`)
  const sent = await waitForTrel(vns, ['sent', 'error'], LONG)
  assert.equal(sent.fields[0], 'sent', `VNS answered: ${sent.fields[1]}`)
  const paid = await fake.control.tx(sent.fields[1])
  assert.deepEqual(paid.outputs.filter(o => o.address === CAROL_PAYEE).map(o => o.satoshis), [1000])
  vns.send('trel balance')
  const balance = await waitForTrel(vns, 'balance', LONG)
  await fake.control.reset('requests')
  assert.equal(balance.fields[1], String(await ledgerBalance(carol)))
})

test('a payment whose first coin proves spent elsewhere is made with the others in the same command', async () => {
  const vns = nodes.carol
  await fake.control.fund(carol, 8000, { confirm: true })
  vns.send('trel status')
  await vns.waitFor(l => l.startsWith(`[VN-TREL]${SEP}status${SEP}`) && Number(l.split(SEP)[3]) > 8000, LONG)
  await spendElsewhereMined(8000)
  await failCoinListings(fake, carol)
  // The largest coin is the spent one: the payment chooses it first.
  vns.send(`trel pay ${CAROL_PAYEE} 700`)
  const sent = await waitForTrel(vns, ['sent', 'error'], LONG)
  await fake.control.reset('requests')
  assert.equal(sent.fields[0], 'sent', `VNS answered: ${sent.fields[1]}`)
  const paid = await fake.control.tx(sent.fields[1])
  assert.deepEqual(paid.outputs.filter(o => o.address === CAROL_PAYEE).map(o => o.satoshis), [700])
})
