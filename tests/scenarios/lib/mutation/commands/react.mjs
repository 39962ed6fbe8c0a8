// Reactions shown or not: alice sits in "lobby" with the node reading the
// chain through one indexer; erin's reaction paying the full 300 sats and
// fred's paying 100 of them arrive while she is there. Clean, the full one is
// shown and the short one never. Under a mutation the full one may wait; once
// the answers are clean again it must be shown (one refused for good fails),
// and the short one is never shown.
import { createRequire } from 'node:module'
import { joinChannel, seedChannelRecords } from '../../channels.mjs'
import { channelMessage, injectRecord, reactRecord, testUser } from '../../chat_records.mjs'
import { PEOPLE, walletKeys } from '../../chat_world.mjs'
import { afterPolls } from '../../intake_world.mjs'
import { switchToJungleBus } from '../../live_stream.mjs'
import { preparedRoot, quietSettings, walletNames } from './common.mjs'

const require = createRequire(new URL('../../../../fakenet/package.json', import.meta.url))
const { Transaction } = require('@bsv/sdk')

const SEP = '\x1f'
const CHANNEL = 'lobby'
const FULL_SATS = 300
const SHORT_SATS = 100

// A paid, signed record built and funded now, put on the ledger later (the
// same bytes on every run, so every run's answers name the same txid).
async function laterRecord (fake, addresses, record, sats) {
  let hex = null
  const holding = { fund: (...args) => fake.control.fund(...args), inject: async h => { hex = h; return { txid: null } } }
  await injectRecord(holding, addresses, record, { sats })
  return { hex, txid: Transaction.fromHex(hex).id('hex') }
}

const shownIn = (vns, txid) => vns.lines.some(l => l.startsWith(`[VN-REACT]${SEP}${txid}${SEP}`))

// The command module for one indexer: "junglebus" (the raw road: transactions
// as bytes) or "woc" (the document road: WhatsOnChain's transaction JSON).
export function reactionsShown ({ name, indexer }) {
  return {
    name,

    async setup (fake) {
      const { words } = PEOPLE.alice
      const keys = walletKeys(words)
      await seedChannelRecords(fake)
      await fake.control.setPki('alice', keys.identityPub)
      await fake.control.fund(keys.address, 200000, { confirm: true })
      const parlo = fake.settings.protocol_addresses.parlo.current
      const domain = fake.settings.operator.paymail_domain
      const bob = testUser('bob')
      await fake.control.setPki('bob', bob.identityPub)
      const root = await injectRecord(fake.control, [parlo], channelMessage(bob, { text: 'react to me', location: CHANNEL, paymailDomain: domain }))
      await fake.control.confirm()
      const reactions = {}
      for (const [handle, emoji, sats] of [['erin', 'up', FULL_SATS], ['fred', 'sad', SHORT_SATS]]) {
        const user = testUser(handle)
        await fake.control.setPki(handle, user.identityPub)
        reactions[handle] = await laterRecord(fake, [parlo], reactRecord(user, { root, emoji, location: CHANNEL, paymailDomain: domain }), sats)
      }
      const settings = quietSettings(fake, { chain_feed: { watch_poll_ms: 200 } })
      return {
        settings,
        root: await preparedRoot('alice', words, settings),
        reactions,
        // What the reactions are judged from: the channel address's listings,
        // the reactions' transactions, the reactors' keys.
        reactionReads: [parlo, reactions.erin.txid, reactions.fred.txid],
        named: { ...walletNames(words), parlo, message: root, fullReaction: reactions.erin.txid, shortReaction: reactions.fred.txid },
        other: { address: fake.settings.protocol_addresses.dm.current, txid: root }
      }
    },

    reads (answer, ctx) {
      return answer.route === 'operator.pki' || ctx.reactionReads.some(id => answer.path.includes(id) || answer.body.includes(id))
    },

    // A key service's 404 is its documented "no such name": a reaction from
    // no one is refused, which is no fault.
    keeps: row => !(row.route === 'operator.pki' && row.mutation === 'status-404'),

    // In the channel through the indexer, before the reactions exist.
    async prepare (vns, ctx, fake) {
      if (indexer === 'junglebus') await switchToJungleBus(vns, fake)
      else {
        vns.send(`indexer ${indexer}`)
        await vns.waitFor(`[VN-INDEXER]${SEP}${indexer}`)
      }
      await joinChannel(vns, CHANNEL)
      await afterPolls(fake, 1)
    },

    // Both reactions go on the ledger under the mutation; the watchers judge
    // them; then the answers are clean again and the watchers come round.
    async run (vns, ctx, fake) {
      for (const { hex } of Object.values(ctx.reactions)) await fake.control.inject(hex)
      const { erin, fred } = ctx.reactions
      const until = Date.now() + 8000
      await afterPolls(fake, 3)
      while (!shownIn(vns, erin.txid) && Date.now() < until) await new Promise(resolve => setTimeout(resolve, 100))
      const during = { full: shownIn(vns, erin.txid), short: shownIn(vns, fred.txid) }
      await fake.control.clearMutations()
      await afterPolls(fake, 3)
      const after = Date.now() + 8000
      while (!shownIn(vns, erin.txid) && Date.now() < after) await new Promise(resolve => setTimeout(resolve, 100))
      return { during, after: { full: shownIn(vns, erin.txid), short: shownIn(vns, fred.txid) } }
    },

    classify ({ during, after }) {
      if (during.short || after.short) return { verdict: 'the short payment shown', undecided: false }
      if (!after.full) return { verdict: 'the full payment refused for good', undecided: false }
      return { verdict: 'full shown, short not', undecided: !during.full }
    }
  }
}

export const reactDocument = reactionsShown({ name: 'react_document', indexer: 'woc' })
export const reactRaw = reactionsShown({ name: 'react_raw', indexer: 'junglebus' })
