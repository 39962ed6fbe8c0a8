// Other users' channel messages reach VNS through the address watchers: built,
// signed and sealed by an independent implementation, paid to the channel
// address in the fake ledger, and shown as one "[VN-MSG]" line each when the
// rules let them through.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { channelMessage, directMessage, injectRecord, testUser } from './lib/chat_records.mjs'
import { afterPolls, CHANNEL, msgLinesFor, OWN_HANDLE, startIntakeWorld } from './lib/intake_world.mjs'

let world
before(async () => {
  world = await startIntakeWorld({
    users: ['alice', 'carol', 'erin'],
    // Already on the chain when VNS starts: part of its baseline.
    beforeVns: (fake, { alice }) => injectRecord(fake.control, [fake.settings.protocol_addresses.parlo.current],
      channelMessage(alice, { text: 'said before the start', location: CHANNEL }))
  })
})
after(async () => { await world?.stop() })

const say = (sender, options) =>
  injectRecord(world.fake.control, [world.addresses.parlo],
    channelMessage(sender, { location: CHANNEL, paymailDomain: world.paymailDomain, ...options }))

test('the wallet gives VNS its own handle', () => {
  const profile = world.vns.lines.find(l => l.startsWith('[VN-PROFILE]'))
  assert.ok(profile, 'no [VN-PROFILE] line')
  assert.equal(profile.split('\x1f')[3], OWN_HANDLE)
})

test('messages already on the chain at the start are not shown again', async () => {
  await afterPolls(world.fake, 3)
  assert.deepEqual(msgLinesFor(world.vns, world.earlier), [])
})

test('a channel message appears once with its nine fields', async () => {
  const { alice } = world.users
  const ts = Math.floor(Date.now() / 1000) - 5
  const txid = await say(alice, { text: 'hello from alice', ts })
  await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${txid}`), { timeoutMs: 15000 })
  await afterPolls(world.fake, 4)
  assert.deepEqual(msgLinesFor(world.vns, txid),
    [[txid, String(ts), 'alice', '', 'say', 'alice', '', CHANNEL, 'hello from alice']])
})

test('a thread reply carries its root and the verb reply', async () => {
  const root = 'c'.repeat(64)
  const txid = await say(world.users.alice, { text: 'replying', root })
  const { fields } = await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${txid}`), { timeoutMs: 15000 })
  assert.deepEqual([fields[3], fields[4], fields[8]], [root, 'reply', 'replying'])
})

test('line breaks and separators in a record cannot break the line', async () => {
  const txid = await say(world.users.alice, { text: 'one\r\ntwo\x1fthree\nfour' })
  await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${txid}`), { timeoutMs: 15000 })
  const [fields] = msgLinesFor(world.vns, txid)
  assert.equal(fields.length, 9)
  assert.equal(fields[8], 'one  two three four')
  assert.ok(!world.vns.lines.some(l => l.startsWith('two') || l.startsWith('four')))
})

test('records the rules refuse are never shown', async () => {
  const { alice, carol, erin } = world.users
  world.vns.send('block carol')
  await world.vns.waitFor("Handle 'carol' has been blocked.")
  const mallory = testUser('mallory')
  const now = Math.floor(Date.now() / 1000)
  const refused = {
    'signed by a key that is not the handle\'s': await say({ ...mallory, handle: 'alice' }, { text: 'forged' }),
    'older than an hour': await say(alice, { text: 'stale', ts: now - 7200 }),
    'from a blocked handle': await say(carol, { text: 'blocked words' }),
    'in another channel': await say(alice, { text: 'elsewhere', location: 'dev' }),
    'a whisper paid to the channel address': await injectRecord(world.fake.control, [world.addresses.parlo],
      directMessage(alice, { to: OWN_HANDLE, toEncPub: world.ownEncPub, text: 'wrong road' })),
    'another protocol': await injectRecord(world.fake.control, [world.addresses.parlo],
      JSON.stringify({ protocol: 'other', text: 'not ours' }))
  }
  const shown = await say(erin, { text: 'after the refused ones' })
  await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${shown}`), { timeoutMs: 15000 })
  await afterPolls(world.fake, 4)
  for (const [why, txid] of Object.entries(refused)) {
    assert.deepEqual(msgLinesFor(world.vns, txid), [], why)
  }
  assert.ok(!world.vns.lines.some(l => /forged|stale|blocked words|elsewhere|wrong road|not ours/.test(l)))
})
