// Channel governance in one world of three nodes against the fake network:
// alice claims "lobby" (1 BSV to the admin address) and sets its join fee,
// carol joins paying it, alice bans and unbans carol (carol's node parks her
// once and restores her), the ban list follows each step, alice hands the
// channel to bob with a notice that reaches him although they are not
// friends, a forged notice does not; then the ordinal lock of a channel and
// what it does to a join.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createRequire } from 'node:module'
import { fileURLToPath } from 'node:url'
import { roleAddress } from './lib/channels.mjs'
import { directMessage, injectRecord, testUser, walletEncryptionPub } from './lib/chat_records.mjs'
import { PEOPLE, startChatWorld, startWalletNode } from './lib/chat_world.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { HD, Mnemonic } = require('@bsv/sdk')

const SEP = '\x1f'
const LONG = { timeoutMs: 30000 }
let world
let fake
let nodes

before(async () => {
  // alice pays 1 BSV for her claim.
  world = await startChatWorld(['alice', 'bob', 'carol'],
    (f, handle) => startWalletNode(f, handle, handle === 'alice' ? 101000000 : 1000000))
  fake = world.fake
  nodes = world.nodes
  for (const [handle, vns] of Object.entries(nodes)) {
    // Join fees and notices go to handles: the operator's names answer them.
    const address = HD.fromSeed(Mnemonic.fromString(PEOPLE[handle].words).toSeed(''))
      .derive("m/44'/236'/1'/0/0").privKey.toPublicKey().toAddress()
    await fetch(`${fake.controlUrl}/paymail/operator-name`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ alias: handle, address })
    })
    vns.send('auto pay on')
    await vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
  }
})
after(async () => { await world?.stop() })

const tagged = (tag, ...fields) => [tag, ...fields].join(SEP)
const spends = (vns, mark) => vns.linesSince(mark).filter(l => l.startsWith('[VN-SPEND]'))

// Sends a paid command and answers its question with "yes".
async function approve (vns, line, question = '[VN-CONFIRM]') {
  vns.send(line)
  const asked = await vns.waitFor(l => l.startsWith(question), LONG)
  vns.send('yes')
  return asked
}

async function join (vns, channel, { fee = false } = {}) {
  vns.send('join channel')
  vns.send(channel)
  if (fee) {
    await vns.waitFor('[VN-JOIN-FEE]', LONG)
    vns.send('yes')
  }
}

// An inscription (a text file) sent to the address, mined; its txid.
async function inscribe (address) {
  const plan = { owners: [], txs: [{ spend: [], outputs: [{ address, body: 'lobby key', type: 'text/plain' }] }] }
  const script = fileURLToPath(new URL('../node/ordinals/token_chain.mjs', import.meta.url))
  const out = execFileSync(process.execPath, [script, fake.base], { input: JSON.stringify(plan) })
  await fake.control.confirm()
  return JSON.parse(out.toString()).txids[0]
}

// The handles of the next ban list block.
async function banList (vns) {
  await vns.waitFor('[VN-BANLIST-BEGIN]', LONG)
  const start = vns.cursor
  await vns.waitFor('[VN-BANLIST-END]', LONG)
  return vns.lines.slice(start, vns.cursor - 1).filter(l => l.startsWith('[VN-BANLIST-H]')).map(l => l.split(SEP)[1])
}

test('claim, fee, a paid join, ban and unban, the ban list, the hand-over and its notice', async () => {
  const { alice, bob, carol } = nodes
  const adminAddress = roleAddress(fake, 'admin')

  alice.send('join channel')
  alice.send('lobby')
  await alice.waitFor('Joining channel: lobby', LONG)
  let mark = alice.mark()
  const claim = await approve(alice, 'claim channel admin', '[VN-CLAIM-ADMIN]')
  assert.deepEqual(claim.fields, ['lobby', '1.00000000'])
  assert.ok(alice.linesSince(mark).includes('Claiming admin of "lobby" costs 1.00000000 BSV.'))
  await alice.waitFor(tagged('[VN-ADMIN-ADD]', 'lobby'), LONG)
  await alice.waitFor(tagged('[VN-CHANNEL-FEE]', 'lobby', '0.00001000'))
  const paid = (await fake.control.txs({ address: adminAddress })).flatMap(tx => tx.outputs)
    .filter(o => o.address === adminAddress && o.satoshis === 100000000)
  assert.equal(paid.length, 1, 'one BSV reached the admin address')
  // The claim, beside the join's arrival message.
  assert.deepEqual(spends(alice, mark).filter(l => l !== `[VN-SPEND]${SEP}1000`), [`[VN-SPEND]${SEP}100000000`])

  // A second claim is refused without a payment.
  mark = alice.mark()
  alice.send('claim channel admin')
  await alice.waitFor('You are already admin of channel "lobby".', LONG)

  await approve(alice, 'set join fee 0.0002')
  await alice.waitFor(tagged('[VN-CHANNEL-FEE]', 'lobby', '0.00020000'), LONG)
  alice.send('list admin channels')
  await alice.waitFor('[VN-ADMIN-BEGIN]', LONG)
  await alice.waitFor(tagged('[VN-ADMIN-CH]', 'lobby', '0.00020000'))
  await alice.waitFor('[VN-ADMIN-END]')

  // carol pays the fee to alice and is in.
  mark = carol.mark()
  await join(carol, 'lobby', { fee: true })
  await carol.waitFor('Joining channel: lobby', LONG)
  assert.equal(spends(carol, mark)[0], `[VN-SPEND]${SEP}20000`)

  // Only the admin lists bans; carol is refused on the pipe with the fail tag.
  carol.send('list banned')
  await carol.waitFor('You are not the admin of this channel.', LONG)
  await carol.waitFor('[VN-BANLIST-FAIL]')
  alice.send('list banned')
  assert.deepEqual(await banList(alice), [])

  // The ban: posted, then the fresh list.
  const banned = carol.mark()
  await approve(alice, 'ban @carol')
  await alice.waitFor('@carol has been banned from "lobby".', LONG)
  assert.deepEqual(await banList(alice), ['carol'])

  // carol's node learns it from the ban address and parks her at her next line.
  await carol.waitFor(tagged('[VN-BANNED]', 'lobby'), LONG)
  mark = carol.mark()
  carol.send('say still here?')
  await carol.waitFor('You have been banned from your previous channel.', LONG)
  carol.send('say and now?')
  await carol.waitFor('You have been banned from your previous channel.', LONG)
  assert.deepEqual(spends(carol, mark), [], 'a parked user pays for nothing')

  await approve(alice, 'unban carol')
  await alice.waitFor('@carol has been unbanned from "lobby".', LONG)
  assert.deepEqual(await banList(alice), [])
  await carol.waitFor(tagged('[VN-UNBANNED]', 'lobby'), LONG)
  assert.equal(carol.linesSince(banned).filter(l => l.startsWith('[VN-BANNED]')).length, 1, 'the ban acted once')
  carol.send('users present')
  await carol.waitFor(l => l.startsWith('[VN-PROFILE]') && l.split(SEP)[2] === 'lobby', LONG)

  // bob publishes his encryption key with a join record, then alice hands lobby to him.
  bob.send('channel lookup on')
  await bob.waitFor(`[VN-LOOKUP]${SEP}on`)
  await join(bob, 'dev')
  await bob.waitFor('Joining channel: dev', LONG)
  mark = bob.mark()
  await approve(alice, 'assign admin lobby @bob')
  await alice.waitFor('You assigned admin of "lobby" to @bob.', LONG)
  await alice.waitFor(tagged('[VN-ADMIN-DROP]', 'lobby'))
  await alice.waitFor('Notified @bob by direct message.', LONG)
  const notice = await bob.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}You have been made admin of lobby by @alice.`), { timeoutMs: 40000 })
  assert.equal(notice.fields[4], 'whisper')

  // A notice from someone who never held the channel is not shown.
  const mallory = testUser('mallory')
  await fake.control.setPki('mallory', mallory.identityPub)
  const forged = directMessage(mallory, { to: 'bob', toEncPub: walletEncryptionPub(PEOPLE.bob.words), text: 'You have been made admin of lobby.', notice: 'admin_assign' })
  forged.location = 'lobby'
  await injectRecord(fake.control, [roleAddress(fake, 'dm')], forged)
  bob.send('list admin channels')
  await bob.waitFor(tagged('[VN-ADMIN-CH]', 'lobby', '0.00020000'), LONG)
  await bob.waitFor('[VN-ADMIN-END]')
  assert.ok(!bob.linesSince(mark).some(l => l.includes('mallory')), 'the forged notice stays unseen')
})

test('an ordinal lock: holders join, others are refused, and what cannot be checked waits', async () => {
  const { bob, carol } = nodes
  // bob, now lobby's admin, locks it to a coin at carol's ordinals address.
  const ordAddress = HD.fromSeed(Mnemonic.fromString(PEOPLE.carol.words).toSeed(''))
    .derive("m/44'/236'/5'/0/0").privKey.toPublicKey().toAddress()
  const origin = `${await inscribe(ordAddress)}_0`
  bob.send('join channel')
  bob.send('lobby')
  await bob.waitFor('Joining channel: lobby', LONG)
  await approve(bob, `lock channel ${origin}`)
  await bob.waitFor('Channel "lobby" is locked to that ordinal.', LONG)

  // alice leaves lobby for dev, so that she joins lobby again; she holds nothing.
  const { alice } = nodes
  await join(alice, 'dev')
  await alice.waitFor('Joining channel: dev', LONG)
  let mark = alice.mark()
  await join(alice, 'lobby', { fee: false })
  await alice.waitFor('This channel is locked. You need the required ordinal to enter.', LONG)
  assert.ok(!alice.linesSince(mark).some(l => l.startsWith('[VN-JOIN-FEE]') || l.startsWith('Joining channel')))

  // The ordinals index down: the holdings cannot be told.
  await fake.control.failNext('ordinals.txos', 500, 20)
  await join(alice, 'lobby')
  await alice.waitFor('Could not check the ordinal lock. Try again in a moment.', LONG)
  await fake.control.reset('requests')

  // carol holds the coin: she leaves lobby and joins again, paying bob's fee.
  await join(carol, 'dev')
  await carol.waitFor('Joining channel: dev', LONG)
  await join(carol, 'lobby', { fee: true })
  await carol.waitFor('Joining channel: lobby', LONG)

  // The admin removes the lock.
  await approve(bob, 'remove lock')
  await bob.waitFor('Ordinal lock on "lobby" was removed.', LONG)
})
