// History and reactions end to end: alice and bob in one channel; alice's
// messages come back to bob after a restart through "recall", unpaid and
// once each; bob's paid, signed reaction reaches alice; forged reactions are
// not shown, and one whose key could not be checked during an outage is
// shown once the key service answers; a burst of "say" lines shows once on
// each node, in sending order; a reaction that pays too little is refused
// under JungleBus as under the operator's indexer, whichever read it first.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { injectRecord, reactRecord, testUser } from './lib/chat_records.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { afterPolls, intakeSettings, rootWithWallet } from './lib/intake_world.mjs'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { seedChannelRecords, startVnsInChannel } from './lib/channels.mjs'
import { switchToJungleBus } from './lib/live_stream.mjs'

const SEP = '\x1f'
const CHANNEL = 'lobby'

// The one way these tests put a node into a channel.
const startInChannel = (fake, root, channel = CHANNEL) => startVnsInChannel(fake, root, channel)

let fake
const roots = {}
const nodes = {}
const said = []  // alice's five messages: { txid, text }

const parlo = () => fake.settings.protocol_addresses.parlo.current
const msgLines = (vns, from = 0) => vns.lines.slice(from).filter(l => l.startsWith('[VN-MSG]')).map(l => l.split(SEP).slice(1))
const reactLines = (vns, from = 0) => vns.lines.slice(from).filter(l => l.startsWith('[VN-REACT]')).map(l => l.split(SEP).slice(1))

async function sayAndWait (vns, text) {
  vns.send(`say ${text}`)
  const echo = await vns.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}${text}`), { timeoutMs: 60000 })
  return echo.fields[0]
}

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  for (const handle of ['alice', 'bob']) {
    const keys = walletKeys(PEOPLE[handle].words)
    await fake.control.setPki(handle, keys.identityPub)
    await fake.control.fund(keys.address, 200000, { confirm: true })
    roots[handle] = rootWithWallet(handle, PEOPLE[handle].words)
    nodes[handle] = await startInChannel(fake, roots[handle])
    nodes[handle].send('auto pay on')
    await nodes[handle].waitFor(l => l === `[VN-AUTOPAY]${SEP}on`)
  }
})
after(async () => {
  for (const vns of Object.values(nodes)) await vns.stop()
  await fake?.stop()
  for (const root of Object.values(roots)) rmSync(root, { recursive: true, force: true })
})

test('after a restart, "recall 100" shows the five messages once each, in order, unpaid', async () => {
  const { alice } = nodes
  // A second apart: the recall orders by the records' times (whole seconds),
  // then by txid.
  for (let i = 1; i <= 5; i++) {
    const text = `history ${i}`
    said.push({ txid: await sayAndWait(alice, text), text })
    await new Promise(resolve => setTimeout(resolve, 1100))
  }
  await nodes.bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${said[4].txid}${SEP}`), { timeoutMs: 60000 })
  await nodes.bob.stop()
  nodes.bob = await startInChannel(fake, roots.bob)
  const bob = nodes.bob
  bob.send('auto pay on')
  await bob.waitFor(l => l === `[VN-AUTOPAY]${SEP}on`)

  const mark = bob.mark()
  const paidBefore = (await fake.control.txs({ address: parlo() })).length
  bob.send('recall 100')
  await bob.waitFor(l => l.startsWith('[VN] Loaded '), { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${said[4].txid}${SEP}`), { timeoutMs: 10000 })
  const shown = msgLines(bob, mark)
  const ours = shown.filter(f => said.some(s => s.txid === f[0]))
  assert.deepEqual(ours.map(f => f[0]), said.map(s => s.txid), 'each once, oldest first')
  assert.deepEqual(ours.map(f => [f[2], f[5], f[7], f[8]]), said.map(s => ['alice', 'alice', CHANNEL, s.text]))
  assert.ok(bob.linesSince(mark).includes(`[VN] Recalling messages from channel "${CHANNEL}"...`))
  assert.ok(!bob.linesSince(mark).some(l => l.startsWith('[VN-SPEND]')), 'a recall pays nothing')
  assert.equal((await fake.control.txs({ address: parlo() })).length, paidBefore)

  // A second recall reads only what is new: nothing is fetched again.
  const fetchesBefore = await fake.control.counts()
  const again = bob.mark()
  bob.send('recall 100')
  await bob.waitFor(l => l.startsWith('[VN] Loaded '), { timeoutMs: 60000 })
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${said[4].txid}${SEP}`), { timeoutMs: 10000 })
  const fetchesAfter = await fake.control.counts()
  assert.equal(fetchesAfter['woc.txs'] ?? 0, fetchesBefore['woc.txs'] ?? 0, 'no transaction read twice')
  assert.equal(msgLines(bob, again).filter(f => said.some(s => s.txid === f[0])).length, 5)

  // The history outlives the process: after another restart the messages come
  // from the cache file, not from the network.
  await bob.stop()
  nodes.bob = await startInChannel(fake, roots.bob)
  nodes.bob.send('auto pay on')
  await nodes.bob.waitFor(l => l === `[VN-AUTOPAY]${SEP}on`)
  // The watchers' first polls after the join have read what is new on the
  // chain: only what the recall itself fetches counts below.
  await afterPolls(fake, 2)
  const fetchesBeforeRestartRecall = await fake.control.counts()
  const restarted = nodes.bob.mark()
  nodes.bob.send('recall 100')
  await nodes.bob.waitFor(l => l.startsWith('[VN] Loaded '), { timeoutMs: 60000 })
  await nodes.bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${said[4].txid}${SEP}`), { timeoutMs: 10000 })
  const counts = await fake.control.counts()
  // The only record the file cannot know is the announcement this start's
  // join paid into the channel: one bulk read for it, no single reads.
  assert.equal(counts['woc.tx'] ?? 0, fetchesBeforeRestartRecall['woc.tx'] ?? 0, 'woc.tx: nothing fetched again')
  assert.ok((counts['woc.txs'] ?? 0) <= (fetchesBeforeRestartRecall['woc.txs'] ?? 0) + 1, 'woc.txs: only the new record read')
  assert.deepEqual(msgLines(nodes.bob, restarted).filter(f => said.some(s => s.txid === f[0])).map(f => f[0]),
    said.map(s => s.txid))
})

test('bob reacts "heart": paid, signed, and alice shows it with bob\'s handle', async () => {
  const { alice, bob } = nodes
  const root = said[0].txid
  const mark = bob.mark()
  bob.send(`react ${root.toUpperCase()} heart`)
  const own = await bob.waitFor(l => l.startsWith(`[VN-REACT]${SEP}`), { timeoutMs: 60000 })
  const [txid, reactRoot, emoji, handle, pubkey, , location] = own.fields
  assert.deepEqual([reactRoot, emoji, handle, location], [root, 'heart', 'bob', CHANNEL])
  assert.deepEqual(bob.linesSince(mark).filter(l => l.startsWith('[VN-SPEND]')), [`[VN-SPEND]${SEP}300`])

  const onChain = await fake.control.tx(txid)
  const paid = onChain.outputs.filter(o => o.address === parlo()).reduce((sum, o) => sum + o.satoshis, 0)
  assert.equal(paid, 300)
  const record = JSON.parse(onChain.outputs.find(o => o.opReturn)?.opReturn[0])
  assert.equal(record.type, 'react')
  assert.equal(record.root, root)
  assert.equal(record.pubkey, pubkey)
  assert.match(record.sig, /^[A-Za-z0-9+/=]{80,}$/)

  const seen = await alice.waitFor(l => l.startsWith(`[VN-REACT]${SEP}${txid}${SEP}`), { timeoutMs: 60000 })
  assert.deepEqual(seen.fields.slice(1, 5), [root, 'heart', 'bob', pubkey])

  // The same name again is refused before anything is paid.
  const twice = bob.mark()
  bob.send(`react ${root} heart`)
  await bob.waitFor(`[VN-REACT-ERR]${SEP}${root}${SEP}heart${SEP}already`)
  assert.ok(!bob.linesSince(twice).some(l => l.startsWith('[VN-SPEND]')))
})

test('a forged reaction is not shown; one checked during a key-service outage is shown once it answers', async () => {
  const { alice } = nodes
  const root = said[1].txid
  const domain = fake.settings.operator.paymail_domain
  const carol = testUser('carol')
  const dave = testUser('dave')
  await fake.control.setPki('carol', carol.identityPub)
  await fake.control.setPki('dave', dave.identityPub)

  const forged = reactRecord(carol, { root, emoji: 'fire', location: CHANNEL, paymailDomain: domain })
  forged.emoji = 'party'  // the signature covers the name
  const forgedTxid = await injectRecord(fake.control, [parlo()], forged)

  // dave's key has never been looked up; the key service fails for a while.
  const failing = 6
  await fake.control.failNext('operator.pki', 500, failing)
  const daveTxid = await injectRecord(fake.control, [parlo()],
    reactRecord(dave, { root, emoji: 'wow', location: CHANNEL, paymailDomain: domain }))
  const shown = await alice.waitFor(l => l.startsWith(`[VN-REACT]${SEP}${daveTxid}${SEP}`), { timeoutMs: 60000 })
  assert.deepEqual(shown.fields.slice(1, 4), [root, 'wow', 'dave'])
  assert.ok((await fake.control.counts())['operator.pki'] > failing, 'the lookup was tried during the outage and after')

  // A genuine reaction from carol arrives after the forged one was judged.
  const goodTxid = await injectRecord(fake.control, [parlo()],
    reactRecord(carol, { root, emoji: 'fire', location: CHANNEL, paymailDomain: domain }))
  await alice.waitFor(l => l.startsWith(`[VN-REACT]${SEP}${goodTxid}${SEP}`), { timeoutMs: 60000 })
  assert.deepEqual(reactLines(alice).filter(f => f[0] === forgedTxid), [])
  assert.equal(reactLines(alice).filter(f => f[0] === daveTxid).length, 1)
})

test('a burst of ten "say" lines: once each on both nodes, in sending order', async () => {
  const { alice, bob } = nodes
  const texts = Array.from({ length: 10 }, (_, i) => `burst ${i + 1}`)
  const aliceMark = alice.mark()
  const bobMark = bob.mark()
  for (const text of texts) alice.send(`say ${text}`)
  await alice.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}${texts[9]}`), { timeoutMs: 120000 })
  const echoes = msgLines(alice, aliceMark).filter(f => texts.includes(f[8]))
  assert.deepEqual(echoes.map(f => f[8]), texts)
  assert.ok(echoes.every(f => f[2] === 'You'), 'shown as the own echo')

  const last = echoes[9][0]
  await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${last}${SEP}`), { timeoutMs: 60000 })
  // Give alice's feed time to bring the chain copies back: none is shown.
  await new Promise(resolve => setTimeout(resolve, 3000))
  assert.deepEqual(msgLines(bob, bobMark).filter(f => texts.includes(f[8])).map(f => f[8]), texts)
  assert.deepEqual(msgLines(alice, aliceMark).filter(f => texts.includes(f[8])).map(f => f[0]), echoes.map(f => f[0]))
})

// The indexer the node reads transactions through: JungleBus (with its live
// stream open) or the operator's ("oi").
async function useIndexer (vns, word) {
  if (word === 'junglebus') return switchToJungleBus(vns, fake)
  vns.send(`indexer ${word}`)
  await vns.waitFor(`[VN-INDEXER]${SEP}${word}`)
}

// Waits until the fake has answered a request on a path beginning with each prefix.
async function requested (prefixes, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs
  for (;;) {
    const paths = Object.entries(await fake.control.pathCounts())
    if (prefixes.every(prefix => paths.some(([p, n]) => p.startsWith(prefix) && n > 0))) return
    if (Date.now() > until) throw new Error(`no request on ${prefixes.join(', ')}`)
    await new Promise(resolve => setTimeout(resolve, 50))
  }
}

test('a reaction paying 100 of its 300 sats is refused under JungleBus as under the operator\'s indexer, also when JungleBus read it before a switch', async () => {
  const { alice } = nodes
  const root = said[2].txid
  const domain = fake.settings.operator.paymail_domain
  const react = async (handle, emoji, sats) => {
    const user = testUser(handle)
    await fake.control.setPki(handle, user.identityPub)
    return injectRecord(fake.control, [parlo()],
      reactRecord(user, { root, emoji, location: CHANNEL, paymailDomain: domain }), { sats })
  }
  const shown = txid => alice.waitFor(l => l.startsWith(`[VN-REACT]${SEP}${txid}${SEP}`), { timeoutMs: 60000 })
  const refused = []
  const taken = []

  // Each indexer on its own: the short payment is judged and refused, the
  // full one shown.
  for (const word of ['junglebus', 'oi']) {
    await useIndexer(alice, word)
    refused.push(await react('erin', 'sad', 100))
    taken.push(await react('erin', 'up', 300))
    await shown(taken.at(-1))
    await afterPolls(fake, 1)
  }

  // Read first through JungleBus (its live stream) while the listings still
  // hide it and the reactor's key cannot be checked, so the reaction waits
  // with its raw answer cached; then judged by the watchers after a switch to
  // the operator's indexer, once the listing shows it and the key service
  // answers again.
  await useIndexer(alice, 'junglebus')
  await fake.control.confirm()  // what is on the chain so far stays listed
  await fake.control.listingDelay([parlo()], 600000)
  const keyPath = '/operator/api/bsvalias/id/fred'
  await fake.control.failNext(keyPath, 500, 100000)
  refused.push(await react('fred', 'wow', 100))
  await requested([`/junglebus/v1/transaction/get/${refused.at(-1)}`, keyPath])
  await useIndexer(alice, 'oi')
  await afterPolls(fake, 1)  // the new watchers' first listing: without it
  await fake.control.reset('requests')  // the key service answers again
  await fake.control.listingDelay([parlo()], 0)
  taken.push(await react('fred', 'fire', 300))
  await shown(taken.at(-1))
  await afterPolls(fake, 2)
  assert.deepEqual(reactLines(alice).filter(f => refused.includes(f[0])), [], 'no short payment shown')

  // The ledger holds each as paid; only the full payments were stored: the
  // recall (through JungleBus, which reads every reaction it does not know
  // yet) prints the cached reactions of the message.
  for (const txid of [...refused, ...taken]) {
    const onChain = await fake.control.tx(txid)
    const paid = onChain.outputs.filter(o => o.address === parlo()).reduce((sum, o) => sum + o.satoshis, 0)
    assert.equal(paid, refused.includes(txid) ? 100 : 300, txid)
  }
  await useIndexer(alice, 'junglebus')
  const mark = alice.mark()
  alice.send('recall 100')
  await alice.waitFor(l => l.startsWith('[VN] Loaded '), { timeoutMs: 60000 })
  // The cached reactions follow the count at once.
  const recalled = () => reactLines(alice, mark).map(f => f[0])
  for (const until = Date.now() + 10000; taken.some(txid => !recalled().includes(txid)) && Date.now() < until;) {
    await new Promise(resolve => setTimeout(resolve, 50))
  }
  assert.deepEqual(taken.filter(txid => !recalled().includes(txid)), [], 'every full payment stored')
  assert.deepEqual(recalled().filter(txid => refused.includes(txid)), [], 'no short payment stored')
})
