// Two nodes in JungleBus mode: a channel message that one node says reaches
// the other through the live stream while the fake keeps it out of every
// address listing, so the polling watchers cannot be what delivered it; and
// switching the indexer away closes the stream connections.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startChatWorld } from './lib/chat_world.mjs'
import { streamConnections, switchToJungleBus, waitForStreams } from './lib/live_stream.mjs'

const SEP = '\x1f'
// Far longer than the test waits for the message.
const LISTING_DELAY_MS = 60000

let fake
let world
let nodes
before(async () => {
  world = await startChatWorld(['alice', 'bob'])
  fake = world.fake
  nodes = world.nodes
})
after(async () => { await world?.stop() })

test('a message said at one node arrives at the other through the stream', async () => {
  const { alice, bob } = nodes
  await switchToJungleBus(bob, fake)
  const parlo = fake.settings.protocol_addresses.parlo.current
  await fake.control.listingDelay([parlo], LISTING_DELAY_MS)
  alice.send('auto pay on')
  await alice.waitFor(`[VN-AUTOPAY]${SEP}on`)
  alice.send('say over the stream')
  const echo = await alice.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}over the stream`), { timeoutMs: 30000 })
  const txid = echo.fields[0]
  const seen = await bob.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${txid}${SEP}`), { timeoutMs: 15000 })
  assert.deepEqual([seen.fields[4], seen.fields[5], seen.fields[7], seen.fields[8]], ['say', 'alice', 'lobby', 'over the stream'])
  const listed = await fetch(`${fake.settings.whatsonchain.api_base}/address/${parlo}/unspent`).then(r => r.json())
  assert.ok(!JSON.stringify(listed).includes(txid), 'the listings still hide the message')
  assert.equal(bob.lines.filter(l => l.startsWith(`[VN-MSG]${SEP}${txid}${SEP}`)).length, 1)
  await fake.control.listingDelay([parlo], 0)
})

test('switching the indexer away closes the stream connections', async () => {
  const { bob } = nodes
  assert.equal((await streamConnections(fake)).length, 3)
  bob.send('indexer woc')
  await bob.waitFor(`[VN-INDEXER]${SEP}woc`)
  await waitForStreams(fake, n => n === 0, 3000)
})
