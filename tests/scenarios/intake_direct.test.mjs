// Direct messages through the direct-message address: decrypted and shown
// when they come from a friend, never from anyone else or for anyone else;
// and a record that cannot be judged while the key service is down is shown
// once the service answers again.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { channelMessage, directMessage, injectRecord, testUser } from './lib/chat_records.mjs'
import { afterPolls, CHANNEL, msgLinesFor, OWN_HANDLE, startIntakeWorld } from './lib/intake_world.mjs'
import { waitUntil } from './lib/wait.mjs'

let world
before(async () => {
  world = await startIntakeWorld({ users: ['alice', 'carol', 'erin'] })
  world.vns.send('friend alice')
  await world.vns.waitFor("Handle 'alice' has been added as a friend.")
})
after(async () => { await world?.stop() })

const whisper = (sender, { to = OWN_HANDLE, toEncPub = world.ownEncPub, ...options }) =>
  injectRecord(world.fake.control, [world.addresses.dm],
    directMessage(sender, { to, toEncPub, paymailDomain: world.paymailDomain, ...options }))

test('a direct message from a friend is decrypted and shown', async () => {
  const ts = Math.floor(Date.now() / 1000)
  const txid = await whisper(world.users.alice, { text: 'just for bob', ts, to: '@Bob ' })
  await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${txid}`), { timeoutMs: 15000 })
  await afterPolls(world.fake, 3)
  assert.deepEqual(msgLinesFor(world.vns, txid),
    [[txid, String(ts), 'alice', '', 'whisper', 'alice', '@Bob ', '', 'just for bob']])
})

test('direct messages from non-friends or for someone else are not shown', async () => {
  const { alice, carol } = world.users
  const dave = testUser('dave')
  const hidden = {
    'from a non-friend': await whisper(carol, { text: 'hi stranger' }),
    'an admin notice alone opens no door': await whisper(carol, { text: 'you are admin', notice: 'admin_assign' }),
    'for someone else': await whisper(alice, { to: 'dave', toEncPub: dave.encPub, text: 'for dave only' }),
    'a channel message paid to the direct-message address': await injectRecord(world.fake.control,
      [world.addresses.dm], channelMessage(alice, { text: 'misrouted', location: CHANNEL }))
  }
  const shown = await whisper(alice, { text: 'marker' })
  await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${shown}`), { timeoutMs: 15000 })
  await afterPolls(world.fake, 4)
  for (const [why, txid] of Object.entries(hidden)) assert.deepEqual(msgLinesFor(world.vns, txid), [], why)
  assert.ok(!world.vns.lines.some(l => /hi stranger|you are admin|for dave only|misrouted/.test(l)))
})

test('a record waits while the key service is down and shows once it answers', async () => {
  const { fake } = world
  await fake.control.failNext('operator.pki', 503, 100000)
  const before = (await fake.control.counts())['operator.pki'] ?? 0
  // erin's key is not cached yet: judging her record needs the service.
  const txid = await injectRecord(fake.control, [world.addresses.parlo],
    channelMessage(world.users.erin, { text: 'patience', location: CHANNEL, paymailDomain: world.paymailDomain }))
  // Each poll that lists the record asks again: wait for the second question
  // itself rather than for a number of polls.
  await waitUntil('the key service to be asked twice while down', async () =>
    ((await fake.control.counts())['operator.pki'] ?? 0) - before >= 2, 15000)
  await afterPolls(fake, 2)
  assert.deepEqual(msgLinesFor(world.vns, txid), [])

  await fake.control.reset('requests')  // the service answers again
  await world.vns.waitFor(l => l.startsWith(`[VN-MSG]\x1f${txid}`), { timeoutMs: 15000 })
  await afterPolls(fake, 3)
  assert.equal(msgLinesFor(world.vns, txid).length, 1)
})
