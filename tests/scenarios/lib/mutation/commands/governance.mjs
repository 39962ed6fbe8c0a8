// A user's "join channel" into a channel whose admin (bob, another node)
// raised its join fee and banned another user (carol). Clean, alice joins and
// pays bob the raised fee. A join that pays the old fee, pays anyone else or
// answers "banned" is a decided verdict; "Could not check ... Try again" holds
// back, and then the ledger must show no fee paid.
import { createRequire } from 'node:module'
import { injectSigned, roleAddress, seedChannelRecords } from '../../channels.mjs'
import { PEOPLE, walletKeys } from '../../chat_world.mjs'
import { autoPayOn, heldBack, preparedRoot, quietSettings, strangerWorld, walletNames } from './common.mjs'

const require = createRequire(new URL('../../../../fakenet/package.json', import.meta.url))
const { HD, Mnemonic } = require('@bsv/sdk')

const CHANNEL = 'hall'
const JOINED = `Joining channel: ${CHANNEL}`

// The address a handle's join fees go to, as the fake's paymail names it.
export function feeAddress (handle) {
  return HD.fromSeed(Mnemonic.fromString(PEOPLE[handle].words).toSeed(''))
    .derive("m/44'/236'/1'/0/0").privKey.toPublicKey().toAddress()
}

// The sats the ledger shows paid to the address.
export async function paidTo (fake, address) {
  let sats = 0
  for (const tx of await fake.control.txs({ address })) {
    for (const o of tx.outputs) if (o.address === address) sats += o.satoshis
  }
  return sats
}

export function governanceJoin ({ name, banned }) {
  return {
    name,

    async setup (fake) {
      const { words } = PEOPLE.alice
      const keys = walletKeys(words)
      const admin = walletKeys(PEOPLE.bob.words).identity
      await seedChannelRecords(fake)
      await fake.control.setPki('alice', keys.identityPub)
      await fake.control.fund(keys.address, 200000, { confirm: true })
      await fetch(`${fake.controlUrl}/paymail/operator-name`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ alias: 'bob', address: feeAddress('bob') })
      })
      const claim = await injectSigned(fake, 'admin', 'bob', { type: 'admin_claim', channel: CHANNEL, handle: 'bob', join_fee: 0.00001 }, admin)
      await fake.control.confirm()
      const fee = await injectSigned(fake, 'admin', 'bob', { type: 'admin_claim', channel: CHANNEL, handle: 'bob', join_fee: 0.0005 }, admin)
      const ban = await injectSigned(fake, 'ban', 'bob', { type: 'banned', channel: CHANNEL, handle: banned }, admin)
      await fake.control.confirm()
      const other = await strangerWorld(fake)
      const settings = quietSettings(fake)
      return {
        settings,
        root: await preparedRoot('alice', words, settings),
        bobAddress: feeAddress('bob'),
        // What the governance scan reads: the admin and ban listings and the
        // records' transactions, alone and in batches.
        governanceReads: [roleAddress(fake, 'admin'), roleAddress(fake, 'ban'), claim, fee, ban],
        named: { ...walletNames(words), claim, feeChange: fee, ban, adminAddress: roleAddress(fake, 'admin'), banAddress: roleAddress(fake, 'ban') },
        other
      }
    },

    reads (answer, ctx) {
      return /oracle\/(admin|ban)\/txids/.test(answer.path) ||
        ctx.governanceReads.some(id => answer.path.includes(id) || answer.body.includes(id))
    },

    prepare: autoPayOn,

    async run (vns) {
      vns.send('join channel')
      vns.send(CHANNEL)
      const end = l => l.endsWith(JOINED) || /banned|Try again/i.test(l) || l.startsWith('[VN-JOIN-ERR]')
      const first = await vns.waitFor(l => l.startsWith('[VN-JOIN-FEE]') || end(l), { timeoutMs: 60000 })
      if (!first.line.startsWith('[VN-JOIN-FEE]')) return { line: first.line }
      vns.send('yes')
      const { line } = await vns.waitFor(end, { timeoutMs: 60000 })
      return { line }
    },

    async classify ({ line }, ctx, fake) {
      const paid = await paidTo(fake, ctx.bobAddress)
      if (line.endsWith(JOINED)) return { verdict: `joined with fee ${paid} paid to bob`, undecided: false }
      if (paid > 0) return { verdict: `fee ${paid} paid to bob without a join`, undecided: false, detail: line }
      if (/banned/i.test(line)) return { verdict: 'banned', undecided: false, detail: line }
      return heldBack(line)
    }
  }
}

export const governance = governanceJoin({ name: 'governance', banned: 'carol' })
export const governanceBanned = governanceJoin({ name: 'governance_banned', banned: 'alice' })
