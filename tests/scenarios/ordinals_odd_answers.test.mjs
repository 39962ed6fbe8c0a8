// Ordinals-index answers with members of unexpected kinds never decide
// wrongly what the user owns: an inscription whose "satoshis" the index
// writes as a text is still kept out of payments; an entry whose outpoint,
// origin or ordinal data is of another kind holds back the address's coins
// (and the payment says why) while one that still reads keeps the
// inscription out of the payment; and an ordinal-locked channel whose
// required item sits behind an entry the node cannot read is answered "try
// again", never "locked", while an item the wallet knows stays held and is
// not written into the snapshot as gone.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { injectSigned, injectSignedAt, seedChannelRecords } from './lib/channels.mjs'
import { PEOPLE, startWalletNode, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import {
  indexEntries, injectOutputs, ordinalsAddress, outputSpender, serveAlways, snapshotGone, txoListPath, wrapLockToken
} from './lib/ordinals_world.mjs'
import { waitForTrel } from './lib/trel.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { Transaction } = require('@bsv/sdk')

const SEP = '\x1f'
const LONG = { timeoutMs: 60000 }
const COIN_SATS = 1000
const PLAIN_COINS = 30
const RICH_INSCRIPTION_SATS = 5000
const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const LOCKED = 'This channel is locked. You need the required ordinal to enter.'
const UNDECIDED = 'Could not check the ordinal lock. Try again in a moment.'
const HELD_BACK = 'error: coins are held back because the ordinals index could not be read. Try again in a moment.'
const JOINED = 'Joining channel: vault'

// The members that decide what an index entry is, with the kinds the index
// documents for each and the odd values (of the other kinds) that still
// read: a missing "txid" or "outpoint" leaves the other form, a missing or
// null origin or data means "none". A missing "vout" is 0, which is not the
// output the "outpoint" names.
const DECIDING = [
  { member: 'txid', kinds: ['text'], reads: ['missing'] },
  { member: 'vout', kinds: ['number'], reads: [] },
  { member: 'outpoint', kinds: ['text'], reads: ['missing'] },
  { member: 'origin', kinds: ['text', 'object'], reads: ['missing', 'null'] },
  { member: 'origin.outpoint', kinds: ['text'], reads: [] },
  { member: 'origin.data', kinds: ['object'], reads: ['missing', 'null'] },
  { member: 'data', kinds: ['object'], reads: ['missing', 'null'] },
  { member: 'data.insc', kinds: ['object'], reads: ['missing', 'null'] },
  { member: 'data.map', kinds: ['object'], reads: ['missing', 'null'] },
  { member: 'data.bsv20', kinds: ['object'], reads: ['missing', 'null'] }
]
const ODD_VALUES = {
  missing: undefined, null: null, number: 5, text: '5', array: [1], object: { x: 1 }, boolean: true
}
// One row per deciding member and odd value of a kind it is not documented as.
const ODD_ROWS = DECIDING.flatMap(({ member, kinds, reads }) => Object.keys(ODD_VALUES)
  .filter(kind => !kinds.includes(kind))
  .map(kind => ({ name: `${member} ${kind}`, member, value: ODD_VALUES[kind], readable: reads.includes(kind) })))
  .concat([
    // Ids of the right kind but not of their form, and an entry of another
    // address: none of them reads.
    { name: 'origin.outpoint with a further part', member: 'origin.outpoint', value: e => `${e.outpoint}_5` },
    { name: 'outpoint with a further part', member: 'outpoint', value: e => `${e.outpoint}_5` },
    { name: 'outpoint index with a leading zero', member: 'outpoint', value: e => `${e.txid}_0${e.vout}` },
    { name: 'owner another address', member: 'owner', value: () => PAYEE }
  ].map(row => ({ ...row, readable: false })))

// The entry with the row's member set to its value (left out for
// `undefined`). A value that is there is made the only carrier of what it
// decides: data of another kind beside an origin text, origin data of
// another kind beside empty data; so a reader that took it as "none" would
// let the inscription out. A missing or null one leaves the other carrier.
function oddEntry (entry, { member, value: given }) {
  const e = structuredClone(entry)
  if (member === undefined) return e
  const value = typeof given === 'function' ? given(e) : given
  if (value !== undefined && value !== null) {
    if (member === 'data' || member === 'data.insc') e.origin = e.origin.outpoint
    if (member === 'origin.data') e.data = {}
    // MAP data of another kind as the only ordinal data the entry carries.
    if (member === 'data.map') {
      delete e.data.insc
      e.origin = e.origin.outpoint
    }
  }
  const [parent, key] = member.includes('.') ? member.split('.') : [null, member]
  const holder = parent === null ? e : e[parent]
  if (value === undefined) delete holder[key]
  else holder[key] = value
  return e
}

let fake
const nodes = {}
const roots = []

// From now on the index answers the address's txo list with `entries`.
async function serveTxoList (address, entries) {
  await serveAlways(fake, txoListPath(address), { status: 200, body: JSON.stringify(entries) })
}

let richTxid
let cleanEntries
const longcode = walletKeys(PEOPLE.alice.words).address

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  // alice's longcode: a 1-sat inscription, three worth RICH_INSCRIPTION_SATS
  // each, then PLAIN_COINS plain coins.
  const rich = Array.from({ length: 3 }, (_, i) => ({ type: 'text/plain', body: `poem ${i}`, sats: RICH_INSCRIPTION_SATS }))
  richTxid = await injectOutputs(fake, longcode, [{ type: 'text/plain', body: 'small', sats: 1 }, ...rich], { plain: PLAIN_COINS, plainSats: COIN_SATS })
  // From alice's start on, the index lists the inscriptions, the richer ones
  // with "satoshis": "5000": no earlier clean answer has named them.
  const entries = (await indexEntries(fake, longcode)).filter(e => e.origin !== null)
  assert.deepEqual(entries.map(e => e.outpoint).sort(), [0, 1, 2, 3].map(v => `${richTxid}_${v}`).sort())
  cleanEntries = structuredClone(entries)
  for (const e of entries) if (e.satoshis === RICH_INSCRIPTION_SATS) e.satoshis = String(e.satoshis)
  await serveTxoList(longcode, entries)
  // bob's one coin sits at an address whose list holds an entry that does
  // not read ("vout" a text), from his start until the first test is done:
  // his wallet is not empty, its coins are held back.
  await serveTxoList(walletKeys(PEOPLE.bob.words).address, [oddEntry(cleanEntries[0], { member: 'vout', value: '0' })])
  for (const [handle, sats] of [['alice', COIN_SATS], ['bob', 200000]]) {
    const node = await startWalletNode(fake, handle, sats)
    nodes[handle] = node.vns
    roots.push(node.root)
    node.vns.send('auto pay on')
    await node.vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
  }
})
after(async () => {
  for (const vns of Object.values(nodes)) await vns.stop()
  await fake?.stop()
  for (const root of roots) rmSync(root, { recursive: true, force: true })
})

// "trel pay": the sent txid, or the error text.
async function pay (vns, sats) {
  vns.send(`trel pay ${PAYEE} ${sats}`)
  const done = await waitForTrel(vns, ['sent', 'error'], LONG)
  return done.fields[0] === 'sent' ? { txid: done.fields[1] } : { error: done.fields[1] }
}

test('a payment whose coins are all held back says why', async () => {
  const vns = nodes.bob
  const before = (await fake.control.txs()).length
  assert.deepEqual(await pay(vns, 100), { error: HELD_BACK })
  assert.equal((await fake.control.txs()).length, before, 'nothing was broadcast')
})

test('an inscription whose amount the index writes as a text is never money', async () => {
  const vns = nodes.alice
  const inscribed = [0, 1, 2, 3].map(v => `${richTxid}_${v}`)

  // 31 plain coins (30 injected and the start-up funding): 31000 sats.
  const first = await pay(vns, 20000)
  assert.ok(first.txid, `first payment: ${first.error}`)
  // About 10900 sats of plain money are left; with the 15000 sats of the
  // richer inscriptions 24000 could be paid.
  const second = await pay(vns, 24000)
  assert.match(second.error ?? '', /^error: insufficient funds/, 'inscriptions are not money')

  for (const id of inscribed) assert.equal(await outputSpender(fake, id), null, `inscription ${id} was spent`)
  const paid = (await fake.control.tx(first.txid)).outputs.filter(o => o.address === PAYEE)
  assert.deepEqual(paid.map(o => o.satoshis), [20000])
  await fake.control.reset('requests')
})

test('an entry whose deciding member is of another kind never lets an inscription out as money', async () => {
  const vns = nodes.alice
  const inscribed = [0, 1, 2, 3].map(v => `${richTxid}_${v}`)
  // Coins are offered larger first, so an inscription that is not held
  // back goes into the payment before any plain coin. A payment that went
  // out makes the next one read the coins and the index again; the clean
  // list goes first, so that the first odd row is read too.
  for (const row of [{ name: 'as listed', readable: true }, ...ODD_ROWS]) {
    await serveTxoList(longcode, cleanEntries.map(e => oddEntry(e, row)))
    const paid = await pay(vns, 100)
    if (row.readable) {
      assert.ok(paid.txid, `${row.name}: ${paid.error}`)
    } else if (paid.txid) {
      // The change of the wallet's own last payment is still its own: only
      // that may go out while the address's coins are held back.
      const own = new Set((await fake.control.txs({ address: PAYEE })).map(t => t.txid))
      const { inputs } = Transaction.fromHex((await fake.control.tx(paid.txid)).hex)
      for (const input of inputs) assert.ok(own.has(input.sourceTXID) && input.sourceTXID !== paid.txid, `${row.name}: a held-back coin was paid`)
    } else {
      assert.equal(paid.error, HELD_BACK, row.name)
    }
    for (const id of inscribed) assert.equal(await outputSpender(fake, id), null, `${row.name}: inscription ${id} was spent`)
    await fake.control.reset('requests')
  }
})

// Lists that read as the index documents them but do not show an
// inscription as one: the list leaves it out, or its entry names an origin
// whose data is empty, or writes neither origin nor data. The output's own
// source transaction still shows the envelope, so it is never money, and the
// plain coins beside it still pay.
// A payment that went out makes the next one read the coins and the index
// again, so the clean list goes first.
const SILENT_ROWS = [
  { name: 'as listed', list: entries => entries },
  { name: 'an empty list', list: () => [] },
  { name: 'the list cut to its first entry', list: entries => entries.slice(0, 1) },
  {
    name: 'an origin with empty data in both places',
    list: entries => entries.map(e => ({ ...e, data: {}, origin: { ...e.origin, data: {} } }))
  },
  {
    name: 'neither origin nor data',
    list: entries => entries.map(({ origin, data, ...rest }) => rest)
  }
]

test('a list that leaves an inscription out or shows it without its data never lets it out as money', async () => {
  const vns = nodes.alice
  const inscribed = [0, 1, 2, 3].map(v => `${richTxid}_${v}`)
  for (const row of SILENT_ROWS) {
    await serveTxoList(longcode, row.list(structuredClone(cleanEntries)))
    const paid = await pay(vns, 100)
    assert.ok(paid.txid, `${row.name}: ${paid.error}`)
    for (const id of inscribed) assert.equal(await outputSpender(fake, id), null, `${row.name}: inscription ${id} was spent`)
    await fake.control.reset('requests')
  }
  await serveTxoList(longcode, cleanEntries)
})

test('an ordinal lock behind an index entry that cannot be read is undecided, and a known item stays held', async () => {
  const vns = nodes.bob
  const { words } = PEOPLE.bob
  const ordAddress = ordinalsAddress(words)
  // bob administers "vault" and locks it to an image at his ordinals address.
  const identity = walletKeys(words).identity
  await injectSigned(fake, 'admin', 'bob', { type: 'admin_claim', channel: 'vault', handle: 'bob', join_fee: 0.00001 }, identity)
  await fake.control.confirm()
  // The image is output 1, so an entry that reads a missing "vout" as 0
  // names another output.
  const origin = `${await injectOutputs(fake, ordAddress, [
    { type: 'text/plain', body: 'a note', sats: 1 }, { type: 'image/png', body: 'PNG picture', sats: 1 }])}_1`
  await injectSignedAt(fake, fake.settings.channel_lock_address, 'bob',
    { type: 'channel_lock', channel: 'vault', handle: 'bob', token: wrapLockToken(fake, origin) }, identity)
  await fake.control.confirm()
  const clean = (await indexEntries(fake, ordAddress)).find(e => e.outpoint === origin)
  assert.ok(clean, 'the index lists the image')
  const unreadable = [oddEntry(clean, { member: 'vout', value: '0' })]

  // Enters "vault"; the line that ends the join, and the transactions it added.
  const join = async (ending, what = '') => {
    const before = (await fake.control.txs()).length
    vns.send('join channel')
    vns.send('vault')
    const line = await vns.waitFor(l => [LOCKED, UNDECIDED, JOINED].some(t => l.endsWith(t)), LONG)
    assert.ok(line.line.endsWith(ending), `${what} join answered: ${line.line}`)
    if (ending !== JOINED) assert.equal((await fake.control.txs()).length, before, 'a refused join pays nothing')
  }
  const leave = async () => {
    vns.send('join channel')
    vns.send('lobby')
    await vns.waitFor(l => l.endsWith('Joining channel: lobby'), LONG)
  }
  // The wallet has never seen the image. An entry that does not read leaves
  // the list unable to show it is not held; one that reads shows it held
  // (after which the wallet knows it, so the entries that do not read come
  // first). An inscription that reads with no origin names no item, so its
  // list cannot show what is held either.
  const joins = row => row.readable && row.member !== 'origin'
  const rows = [...ODD_ROWS].sort((a, b) => Number(joins(a)) - Number(joins(b)))
  for (const row of rows) {
    await serveTxoList(ordAddress, [oddEntry(clean, row)])
    await join(joins(row) ? JOINED : UNDECIDED, row.name)
    await fake.control.reset('requests')
    if (joins(row)) await leave()
  }
  assert.equal(await outputSpender(fake, origin), null)

  // The wallet knows the image from a clean listing; then the entry cannot be
  // read: the image is still held and never written as gone.
  await join(JOINED)
  await leave()
  await serveTxoList(ordAddress, unreadable)
  await join(JOINED)
  assert.ok(!snapshotGone(vns).includes(origin.toLowerCase()), 'the image is not in the snapshot as gone')
  assert.equal(await outputSpender(fake, origin), null)
  await fake.control.reset('requests')
})
