// The refusals of channel governance, one table: each command line, the
// node that sends it, the answer it must print, and that nothing was paid
// (the fake's ledger holds no new transaction). alice is the admin of "lobby",
// of "vault" and "cellar" (whose newest locks cannot be read), "keep" and
// "harbor", and of "attic" by a claim not mined yet, whose newest lock cannot
// be read either; bob sits in "lobby" without the role; carol's Auto Pay is
// off; a fourth node has no wallet. Then what comes with a payment: a ban
// whose leave post cannot be paid, an admin change while the lock address
// cannot be read, the unlock that goes before an admin change, and the
// admin settling from outside a lock that nobody can read.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { injectSigned, injectSignedAt, joinChannel, ownArrival, seedChannelRecords } from './lib/channels.mjs'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet } from './lib/intake_world.mjs'
import { startVns } from './lib/vns.mjs'

const SEP = '\x1f'
const LONG = { timeoutMs: 40000 }
// A fourth wallet, for the admin whose coins pay for one record only.
const DAVE_WORDS = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about'

let fake
const nodes = {}
const roots = []

async function startNode (handle, words, sats) {
  const root = rootWithWallet(handle, words)
  roots.push(root)
  const keys = walletKeys(words)
  await fake.control.setPki(handle, keys.identityPub)
  if (sats > 0) await fake.control.fund(keys.address, sats, { confirm: true })
  const vns = await startVns({ root, settings: intakeSettings(fake, null) })
  nodes[handle] = vns
  return vns
}

// An admin record signed by the node's own wallet identity, as its node
// would have posted it.
const adminClaim = (handle, words, channel) =>
  injectSigned(fake, 'admin', handle, { type: 'admin_claim', channel, handle, join_fee: 0.00001 }, walletKeys(words).identity)

const ledgerSize = async () => (await fake.control.txs()).length

// A lock by the channel's admin whose token does not unwrap (wrapped under
// another label), `ahead` seconds after now.
const unreadableLock = (words, channel, ahead = 0) =>
  injectSignedAt(fake, fake.settings.channel_lock_address, 'alice',
    { type: 'channel_lock', channel, handle: 'alice', token: '00ff', ts: Math.floor(Date.now() / 1000) + ahead },
    walletKeys(words).identity)

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  const { alice, bob } = PEOPLE
  const aliceNode = await startNode('alice', alice.words, 1000000)
  const bobNode = await startNode('bob', bob.words, 1000000)
  await startNode('carol', PEOPLE.carol.words, 100000)
  await startNode('dave', DAVE_WORDS, 0)
  nodes.nobody = await startVns({ settings: intakeSettings(fake, null) })

  // bob and dave enter their channels while they have no admin (no fee asked;
  // dave's arrival message finds no coin and is not paid).
  await joinChannel(bobNode, 'lobby')
  await joinChannel(nodes.dave, 'den')
  await adminClaim('alice', alice.words, 'lobby')
  await adminClaim('alice', alice.words, 'vault')
  await adminClaim('alice', alice.words, 'keep')
  await adminClaim('alice', alice.words, 'harbor')
  await adminClaim('alice', alice.words, 'cellar')
  await adminClaim('dave', DAVE_WORDS, 'den')
  await fake.control.confirm()
  // vault's and cellar's newest locks carry a token that does not unwrap;
  // carol was seen entering den.
  for (const channel of ['vault', 'cellar']) await unreadableLock(alice.words, channel)
  await injectSigned(fake, 'join', 'carol', { type: 'channel_join', channel: 'den', handle: 'carol' }, walletKeys(PEOPLE.carol.words).identity)
  await fake.control.confirm()
  // attic: alice's claim and the lock after it, neither mined.
  await adminClaim('alice', alice.words, 'attic')
  await unreadableLock(alice.words, 'attic', 2)
  await joinChannel(aliceNode, 'lobby')
  // The arrival messages are paid before any case counts the ledger.
  for (const vns of [aliceNode, bobNode]) await vns.waitFor(ownArrival, LONG)
})

after(async () => {
  for (const vns of Object.values(nodes)) await vns.stop()
  await fake?.stop()
  for (const root of roots) rmSync(root, { recursive: true, force: true })
})

// Sends the lines; answers a question with "yes" when `answer` is set.
// Gives the lines printed from the first line sent on.
async function refused (vns, { lines, question = false, answer }) {
  const mark = vns.mark()
  for (const line of [].concat(lines)) vns.send(line)
  if (question) {
    await vns.waitFor('[VN-CONFIRM]', LONG)
    vns.send('yes')
  }
  await vns.waitFor(answer, LONG)
  return mark
}

const REFUSALS = [
  // Part of the admin commands: ranges, usages, channels without an admin.
  { who: 'alice', lines: 'set join fee 2', answer: 'Join fee must be between 0.00001 and 1 BSV.' },
  { who: 'alice', lines: 'join fee 0.000001', answer: 'Join fee must be between 0.00001 and 1 BSV.' },
  { who: 'alice', lines: 'assign admin', answer: 'Usage: assign admin <channel> <handle>' },
  { who: 'alice', lines: 'assign admin lobby', answer: 'Usage: assign admin <channel> <handle>' },
  { who: 'alice', lines: 'leave admin', answer: 'Usage: leave admin <channel>' },
  { who: 'alice', lines: 'leave admin  Channel Ban ', answer: 'That channel cannot have an admin.' },
  { who: 'alice', lines: 'assign admin lobby @Alice', answer: 'You are already admin of "lobby".' },
  { who: 'alice', lines: 'leave admin dev', answer: 'You are not the admin of "dev".' },
  { who: 'alice', lines: 'assign admin dev bob', answer: 'You are not the admin of "dev".' },
  { who: 'alice', lines: 'claim channel admin', answer: 'You are already admin of channel "lobby".' },
  // The ban command.
  { who: 'alice', lines: 'ban @ALICE', answer: 'You cannot ban yourself from a channel you admin.' },
  { who: 'alice', lines: 'unban carol', answer: '@carol is not banned from "lobby".' },
  { who: 'alice', lines: 'ban', answer: 'Usage: ban <handle>' },
  // Someone without the role.
  { who: 'bob', lines: 'claim channel admin', answer: 'Channel "lobby" is already claimed by @alice. Claim rejected.' },
  { who: 'bob', lines: 'set join fee 0.001', answer: 'Only the channel admin can set a join fee.' },
  { who: 'bob', lines: 'ban carol', answer: 'You are not the admin of this channel.' },
  { who: 'bob', lines: 'lock channel abc_0', answer: 'Only the channel admin can set the ordinal lock.' },
  { who: 'bob', lines: 'change lock abc_0', answer: 'Only the channel admin can change the ordinal lock.' },
  { who: 'bob', lines: 'change lock', answer: 'Usage: change lock <token-id>' },
  { who: 'bob', lines: 'remove lock', answer: 'Only the channel admin can remove the ordinal lock.' },
  { who: 'bob', lines: 'remove lock vault', answer: 'Only the channel admin can remove the ordinal lock.' },
  { who: 'bob', lines: 'change lock vault abc_0', answer: 'Only the channel admin can change the ordinal lock.' },
  { who: 'alice', lines: 'remove lock  Channel Ban ', answer: 'That channel cannot have an admin.' },
  // A lock that cannot be read, in a channel whose admin claim is not mined
  // yet: nobody settles it, an admin change is asked, then held back.
  { who: 'alice', lines: 'remove lock attic', answer: 'Could not check the channel lock. Try again in a moment.' },
  { who: 'alice', lines: 'change lock attic abc_0', answer: 'Could not check the channel lock. Try again in a moment.' },
  { who: 'alice', lines: 'leave admin attic', question: true, answer: 'Could not check the channel lock. Try again in a moment.' },
  { who: 'alice', lines: 'assign admin attic bob', question: true, answer: 'Could not check the channel lock. Try again in a moment.' },
  { who: 'bob', lines: ['join channel', 'vault'], answer: 'Could not check the channel lock. Try again in a moment.' },
  // The join: without a wallet, and with Auto Pay off. The name line after
  // "join channel" is swallowed, so "auto pay on" there is no command.
  { who: 'nobody', lines: ['join channel', 'auto pay on'], answer: 'Connect Trel first.', swallowed: true },
  { who: 'carol', lines: ['join channel', 'auto pay on'], answer: l => l.startsWith('Turn Auto Pay on via the Settings'), swallowed: true }
]

test('governance refusals answer with their text and pay nothing', async () => {
  for (const c of REFUSALS) {
    const name = `${c.who}: ${[].concat(c.lines).join(' / ')}`
    const vns = nodes[c.who]
    const before = await ledgerSize()
    const mark = await refused(vns, c)
    if (c.swallowed) {
      // Auto Pay is still off: the name line was not run as a command.
      vns.send('?profile')
      await vns.waitFor(l => l.startsWith('Auto payments '), LONG)
      assert.ok(vns.linesSince(mark).includes('Auto payments disabled.'), `${name}: name line swallowed`)
      assert.ok(!vns.linesSince(mark).includes(`[VN-AUTOPAY]${SEP}on`), `${name}: name line swallowed`)
    }
    assert.ok(!vns.linesSince(mark).some(l => l.startsWith('[VN-SPEND]')), `${name}: no spend`)
    assert.equal(await ledgerSize(), before, `${name}: nothing reached the ledger`)
  }
})

test('a ban whose leave post cannot be paid stands and says so', async () => {
  const { dave } = nodes
  // One coin: enough for the ban record, not for the leave record after it.
  await fake.control.fund(walletKeys(DAVE_WORDS).address, 1500, { confirm: true })
  dave.send('trel status')
  await dave.waitFor(l => l.startsWith(`[VN-TREL]${SEP}status${SEP}`) && l.split(SEP)[3] === '1500', LONG)
  dave.send('channel lookup on')
  await dave.waitFor(`[VN-LOOKUP]${SEP}on`)
  const before = await ledgerSize()
  const mark = await refused(dave, { lines: 'ban carol', question: true, answer: '@carol has been banned from "den".' })
  assert.ok(dave.linesSince(mark).some(l => l.startsWith('[VN-CONFIRM]') &&
    l.endsWith('Ban @carol from "den" for 0.00001000 BSV plus 0.00001000 BSV to remove them from Users present?')))
  await dave.waitFor('Banned, but the leave post failed. They may still appear in Users present.', LONG)
  const banAddress = fake.settings.protocol_addresses.ban.current
  const added = (await fake.control.txs()).slice(before)
  assert.equal(added.length, 1, 'the ban alone was paid')
  assert.ok(added[0].outputs.some(o => o.address === banAddress && o.satoshis === 1000))
})

test('an admin change goes on while the lock address cannot be read, and says the lock stays', async () => {
  const { alice } = nodes
  const lock = fake.settings.channel_lock_address
  alice.send('leave admin keep')
  await alice.waitFor('[VN-CONFIRM]', LONG)
  for (const prefix of [`/woc/v1/bsv/main/address/${lock}`, `/operator/oi/oracle/${lock}`,
    '/operator/oi/oracle/chlock', `/junglebus/v1/address/get/${lock}`]) {
    await fake.control.failNext(prefix, 503, 1000)
  }
  const before = await ledgerSize()
  alice.send('yes')
  await alice.waitFor('Could not remove the ordinal lock on "keep".', LONG)
  await alice.waitFor('You left admin of channel "keep".', LONG)
  await fake.control.reset('requests')
  const adminAddress = fake.settings.protocol_addresses.admin.current
  const added = (await fake.control.txs()).slice(before)
  assert.equal(added.length, 1, 'the leave record alone was paid')
  assert.ok(added[0].outputs.some(o => o.address === adminAddress))
})

test('an admin change on a locked channel posts the unlock first', async () => {
  const { alice } = nodes
  await joinChannel(alice, 'harbor')
  await alice.waitFor(ownArrival, LONG)
  alice.send('lock channel abc_0')
  await alice.waitFor('[VN-CONFIRM]', LONG)
  alice.send('yes')
  await alice.waitFor('Channel "harbor" is locked to that ordinal.', LONG)
  await fake.control.confirm()  // a mined lock counts as much as a fresh one
  const before = await ledgerSize()
  alice.send('assign admin harbor bob')
  await alice.waitFor('[VN-CONFIRM]', LONG)
  alice.send('yes')
  await alice.waitFor('Ordinal lock on "harbor" was removed.', LONG)
  await alice.waitFor('You assigned admin of "harbor" to @bob.', LONG)
  const added = (await fake.control.txs()).slice(before, before + 2)
  const records = added.map(tx => JSON.parse(tx.outputs.find(o => o.opReturn)?.opReturn[0] ?? '{}'))
  assert.deepEqual(records.map(r => [r.type, r.channel, r.handle]),
    [['channel_unlock', 'harbor', 'alice'], ['admin_claim', 'harbor', 'bob']])
})

test('the admin by the mined records settles a lock nobody can read, from outside the channel', async () => {
  const { alice, bob } = nodes
  const lockAddress = fake.settings.channel_lock_address
  const before = await ledgerSize()

  // alice sits in lobby: she changes vault's lock to a token that reads.
  await refused(alice, { lines: 'change lock vault abc_0', question: true, answer: 'Channel "vault" is locked to that ordinal.' })
  let mark = await refused(bob, { lines: ['join channel', 'vault'], answer: 'This channel is locked. You need the required ordinal to enter.' })
  assert.ok(!bob.linesSince(mark).includes('Could not check the channel lock. Try again in a moment.'))

  // Then she removes it: bob's join goes past the lock to the join fee.
  await refused(alice, { lines: 'remove lock vault', question: true, answer: 'Ordinal lock on "vault" was removed.' })
  mark = await refused(bob, { lines: ['join channel', 'vault'], answer: 'Checking channel admin for "vault"...' })
  await bob.waitFor('[VN-JOIN-FEE]', LONG)
  bob.send('no')
  await bob.waitFor('Join cancelled.', LONG)

  // An admin change of cellar unlocks it first.
  await refused(alice, { lines: 'leave admin cellar', question: true, answer: 'Ordinal lock on "cellar" was removed.' })
  await alice.waitFor('You left admin of channel "cellar".', LONG)

  const records = (await fake.control.txs()).slice(before)
    .filter(tx => tx.outputs.some(o => o.address === lockAddress))
    .map(tx => JSON.parse(tx.outputs.find(o => o.opReturn)?.opReturn[0] ?? '{}'))
  assert.deepEqual(records.map(r => [r.type, r.channel, r.handle]),
    [['channel_lock', 'vault', 'alice'], ['channel_unlock', 'vault', 'alice'], ['channel_unlock', 'cellar', 'alice']])
})
