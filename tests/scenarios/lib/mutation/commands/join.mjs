// A holder's "join channel" into a channel locked to her inscription: alice
// administers "vault", locked to an image at her ordinals receive address.
// Clean, she joins. "locked" (or a join that pays without the lock read)
// is a decided verdict; "Could not check ... Try again" holds back.
import { readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { injectSigned, injectSignedAt, seedChannelRecords } from '../../channels.mjs'
import { PEOPLE, walletKeys } from '../../chat_world.mjs'
import { buildOutputs, ordinalsAddress, snapshotGone, wrapLockToken } from '../../ordinals_world.mjs'
import { autoPayOn, heldBack, inscriptionSpent, preparedRoot, quietSettings, strangerWorld, walletNames } from './common.mjs'

const CHANNEL = 'vault'
const LOCKED = 'This channel is locked. You need the required ordinal to enter.'
const JOINED = `Joining channel: ${CHANNEL}`

// alice's wallet file with `items` in her own ordinals list, before its first load.
function recordOwnItems (root, items) {
  const file = path.join(root, 'localappdata', 'VelkoNode', 'wallets', 'w1', 'wallet.json')
  const wallet = JSON.parse(readFileSync(file, 'utf8'))
  wallet.ord_owned = items
  writeFileSync(file, JSON.stringify(wallet, null, 2), { mode: 0o600 })
}

// The command module; with `created` the image is one alice made, recorded
// in her wallet as such, and just made: in the mempool, not yet in her
// address's listings (the node checks it by its outpoint and spent status).
// With `txoDown` the index's one-output route fails for the whole run, so the
// node settles the image's status by WhatsOnChain's spent route instead.
export function lockedJoin ({ name, created, txoDown = false }) {
  return {
    name,

    async beforeStart (fake) {
      if (txoDown) await fake.control.failNext('ordinals.txo', 500, 1_000_000)
    },

    async setup (fake) {
      const { words } = PEOPLE.alice
      const keys = walletKeys(words)
      const ordAddress = ordinalsAddress(words)
      await seedChannelRecords(fake)
      await fake.control.setPki('alice', keys.identityPub)
      await fake.control.fund(keys.address, 20000, { confirm: true })
      const holdings = await buildOutputs(fake, ordAddress, [
        { type: 'text/plain', body: 'a note', sats: 1 }, { type: 'image/png', body: 'PNG vault key', sats: 1 }])
      const { txid } = holdings
      if (!created) await fake.control.inject(holdings.hex)
      const item = `${txid}_1`
      await injectSigned(fake, 'admin', 'alice', { type: 'admin_claim', channel: CHANNEL, handle: 'alice', join_fee: 0.00001 }, keys.identity)
      await fake.control.confirm()
      const lock = await injectSignedAt(fake, fake.settings.channel_lock_address, 'alice',
        { type: 'channel_lock', channel: CHANNEL, handle: 'alice', token: wrapLockToken(fake, item) }, keys.identity)
      await fake.control.confirm()
      const other = await strangerWorld(fake)
      if (created) {
        await fake.control.listingDelay([ordAddress], 24 * 3600 * 1000)
        await fake.control.inject(holdings.hex)
      }
      const settings = quietSettings(fake)
      const edit = created
        ? root => recordOwnItems(root, [{ origin: item, txid, vout: 1, type: 'image/png', created: true, address: ordAddress }])
        : null
      return {
        settings,
        root: await preparedRoot('alice', words, settings, edit),
        item,
        // What the lock check reads: the wallet's own addresses, the item, the
        // lock records. The other governance records make rows of their own.
        lockReads: [keys.address, ordAddress, txid, fake.settings.channel_lock_address, lock],
        named: { ...walletNames(words), holdings: txid, item, lockRecord: lock, lockAddress: fake.settings.channel_lock_address },
        other
      }
    },

    reads (answer, ctx) {
      return answer.route.startsWith('ordinals.') || ctx.lockReads.some(id => answer.path.includes(id) || answer.body.includes(id))
    },

    prepare: autoPayOn,

    async run (vns) {
      vns.send('join channel')
      vns.send(CHANNEL)
      const { line } = await vns.waitFor(l => l.endsWith(JOINED) || l.endsWith(LOCKED) || /Try again/i.test(l) ||
        l.startsWith('[VN-JOIN-ERR]'), { timeoutMs: 60000 })
      return { line }
    },

    async classify ({ line }, ctx, fake, vns) {
      if (await inscriptionSpent(fake, [ctx.item])) return { verdict: 'the item spent', undecided: false }
      if (snapshotGone(vns).includes(ctx.item.toLowerCase())) return { verdict: 'the item written as gone', undecided: false }
      if (line.endsWith(JOINED)) return { verdict: 'joined', undecided: false }
      if (line.endsWith(LOCKED)) return { verdict: 'locked', undecided: false }
      return heldBack(line)
    }
  }
}

export const join = lockedJoin({ name: 'join', created: false })
export const createdImage = lockedJoin({ name: 'created_image', created: true })
export const createdImageSpent = lockedJoin({ name: 'created_image_spent', created: true, txoDown: true })
