// Channel helpers of the scenario tests: other users' governance and presence
// records put on the fake's ledger as their nodes write them, and entering a
// channel with the real "join channel" command.
import { createRequire } from 'node:module'
import { injectRecord, signingPreimage, testUser } from './chat_records.mjs'
import { intakeSettings } from './intake_world.mjs'
import { wrapLockToken } from './ordinals_world.mjs'
import { startVns } from './vns.mjs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { BSM, Utils } = require('@bsv/sdk')

const SEP = '\x1f'
const nowSeconds = () => Math.floor(Date.now() / 1000)

// The current address of a protocol role ("admin", "ban", "join", "leave").
export const roleAddress = (fake, role) => fake.settings.protocol_addresses[role].current

// Signs `record` ({type, channel, handle, actor?, join_fee?, enc_pub?}) by
// the signer's identity key (published in the fake's PKI; `identity` as in
// injectSignedAt), pays it to the role's address and injects it. Gives the txid.
export async function injectSigned (fake, role, signer, record, identity) {
  return injectSignedAt(fake, roleAddress(fake, role), signer, record, identity)
}

// injectSigned to any address (the channel-lock address has no role). With
// `identity` (a private key, such as a node's own wallet identity key) the
// record is signed by that key instead of the signer's test identity.
export async function injectSignedAt (fake, address, signer, record, identity = testUser(signer).identity) {
  const identityPub = identity.toPublicKey().toString()
  await fake.control.setPki(signer, identityPub)
  const signed = { protocol: 'ZPT-Parlo', actor: signer, ts: nowSeconds(), ...record, pubkey: identityPub }
  signed.sig = BSM.sign(Utils.toArray(signingPreimage(signed), 'utf8'), identity)
  return injectRecord(fake.control, [address], signed)
}

// `handle` (signing with `identity`) administers `channel` and locks it to
// `item`. The claim is mined in a block before the lock's: within one block
// their order is not the chain's.
export async function lockedChannel (fake, { channel, item, handle, identity }) {
  await injectSigned(fake, 'admin', handle, { type: 'admin_claim', channel, handle, join_fee: 0.00001 }, identity)
  await fake.control.confirm()
  await injectSignedAt(fake, fake.settings.channel_lock_address, handle,
    { type: 'channel_lock', channel, handle, token: wrapLockToken(fake, item) }, identity)
  await fake.control.confirm()
}

// A first record at each of the admin, ban, join, leave and channel-lock
// addresses, all about a channel no test uses, mined: a join reads those
// listings and treats an address that lists nothing as unreadable.
export async function seedChannelRecords (fake) {
  await injectSigned(fake, 'admin', 'zed', { type: 'admin_claim', channel: 'zed-home', handle: 'zed', join_fee: 0.00001 })
  await injectSigned(fake, 'ban', 'zed', { type: 'banned', channel: 'zed-home', handle: 'mallory' })
  await injectSigned(fake, 'join', 'zed', { type: 'channel_join', channel: 'zed-home', handle: 'zed' })
  await injectSigned(fake, 'leave', 'zed', { type: 'channel_leave', channel: 'zed-home', handle: 'zed' })
  await injectSignedAt(fake, fake.settings.channel_lock_address, 'zed', { type: 'channel_unlock', channel: 'zed-home', handle: 'zed' })
  await fake.control.confirm()
}

// What VNS prints for a state change: the tagged line on the pipe, the human
// line on a console (where the prompt may stand in front of it).
const said = (vns, tagged, human) => vns.console
  ? l => l.endsWith(human)
  : l => l === tagged

// Turns Auto Pay on and, with `lookup`, channel lookup, then joins the channel
// with "join channel" and its name line. Resolves when VNS reports the switch;
// rejects with the output when the join was refused.
export async function joinChannel (vns, channel, { lookup = false, timeoutMs = 30000 } = {}) {
  vns.send('auto pay on')
  await vns.waitFor(said(vns, `[VN-AUTOPAY]${SEP}on`, 'Auto payments enabled.'))
  if (lookup) {
    vns.send('channel lookup on')
    await vns.waitFor(said(vns, `[VN-LOOKUP]${SEP}on`, 'Channel lookup is on.'))
  }
  vns.send('join channel')
  vns.send(channel)
  await vns.waitFor(l => l.endsWith(`Joining channel: ${channel}`), { timeoutMs })
}

// The node's own arrival message, as its send path shows it once paid (the
// name "You"; the "[VN-SPEND]" of its payment comes before it). The arrival
// of another user in the same channel has the same text and can be shown
// first, before this node's payment is made.
export const ownArrival = l => l.startsWith('[VN-MSG]') && l.split(SEP)[3] === 'You' &&
  l.endsWith(`${SEP}I have joined this channel.`)

// Turns Auto Pay off again (after a join, for tests that start without it).
export async function autoPayOff (vns) {
  vns.send('auto pay off')
  await vns.waitFor(said(vns, `[VN-AUTOPAY]${SEP}off`, 'Auto payments disabled.'))
}

// Starts VNS in a program root (the fake's settings with a watcher poll
// interval of 200 ms) and joins the channel with "join channel"; the fake
// must hold the records of seedChannelRecords.
export async function startVnsInChannel (fake, root, channel) {
  const vns = await startVns({ root, settings: intakeSettings(fake, 200) })
  try {
    await joinChannel(vns, channel)
  } catch (e) {
    await vns.stop()
    throw e
  }
  return vns
}
