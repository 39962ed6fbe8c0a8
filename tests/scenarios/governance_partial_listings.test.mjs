// Governance answers taken from a protocol address listed only in part: the
// listings that show unmined transactions fail, so a mined record is read
// while a newer unmined one (an unban, a hand-over) is not. Neither "banned"
// nor "not banned", neither "you are admin" nor "you are not" can be told
// then: the joins, the start-up ban check and the admin commands answer
// "Try again in a moment.", pay nothing and store nothing, and give the
// true verdict once the listings answer again. In each indexer mode.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import path from 'node:path'
import { MODES, TRY_AGAIN, command, governedWorld, join } from './lib/governed_world.mjs'

const SEP = '\x1f'
const BAN_UNKNOWN = 'Could not check ban status. Try again in a moment.'
const VERIFY_UNKNOWN = 'Could not verify channel admin. Try again in a moment.'
const banEnds = l => TRY_AGAIN.test(l) || l.endsWith(' is already banned from "keep".')

// The start of a node saved in a channel: the node and the lines its
// start-up printed.
async function startUp (w, handle) {
  const vns = await w.start(handle)
  return { vns, lines: vns.lines.slice(0, vns.lines.indexOf(`[VN-LOAD]${SEP}100`)) }
}

describe('a ban read from a ban history listed in part', { concurrency: MODES.length }, () => {
  for (const mode of MODES) {
    test(`${mode}: parks no one, refuses the join and the ban command, and decides once listed`, async () => {
      const w = await governedWorld(mode)
      try {
        for (const channel of ['hall', 'keep']) await w.bobRecord('admin', { type: 'admin_claim', channel, join_fee: 0.00001 })
        await w.fake.control.confirm()
        let alice = await w.start('alice')
        assert.equal(await join(alice, 'hall'), 'Joining channel: hall')
        alice.send('save')
        await alice.waitFor('[VN-SAVE-DONE]', { timeoutMs: 40000 })
        await alice.stop()
        const bob = await w.start('bob')
        assert.equal(await join(bob, 'keep'), 'Joining channel: keep')

        // Banned by mined records, unbanned by unmined ones the failing
        // listings leave out.
        for (const channel of ['hall', 'keep']) await w.bobRecord('ban', { type: 'banned', channel, handle: 'alice' })
        await w.fake.control.confirm()
        for (const channel of ['hall', 'keep']) await w.bobRecord('ban', { type: 'unbanned', channel, handle: 'alice' })
        await w.failUnminedListings('ban')
        const paid = await w.paidToBob()
        const banRecords = await w.recordsAt('ban')

        const bootBan = path.join(w.userinfo('alice'), 'oracle_boot_ban.json')
        const partial = await startUp(w, 'alice')
        alice = partial.vns
        assert.ok(partial.lines.includes('Could not check ban status for "hall". Staying in the channel.'), partial.lines.join('\n'))
        assert.ok(!partial.lines.some(l => l.startsWith('[VN-BANNED]')), 'parked by a partial scan')
        assert.ok(!existsSync(bootBan), 'a partial scan stored a start-up ban answer')
        assert.equal(await join(alice, 'keep'), BAN_UNKNOWN)
        assert.equal(await command(bob, 'ban alice', banEnds), BAN_UNKNOWN)
        assert.equal(await w.paidToBob(), paid, 'no join fee paid on an undecided ban')
        assert.equal(await w.recordsAt('ban'), banRecords, 'no ban posted on an undecided ban')

        await w.lift()
        await alice.stop()
        const whole = await startUp(w, 'alice')
        alice = whole.vns
        assert.ok(!whole.lines.some(l => l.startsWith('[VN-BANNED]') || l.startsWith('Could not check ban status')), whole.lines.join('\n'))
        assert.equal(await join(alice, 'keep'), 'Joining channel: keep')
        assert.equal(await w.paidToBob(), paid + 1000)
        assert.ok((await command(bob, 'ban alice', banEnds)).startsWith('[VN-CONFIRM]'),
          'the unban counts once listed')
      } finally {
        await w.stop()
      }
    })
  }
})

describe('"you are admin" read from an admin history listed in part', { concurrency: MODES.length }, () => {
  for (const mode of MODES) {
    test(`${mode}: the admin commands refuse and post nothing, and decide once listed`, async () => {
      const w = await governedWorld(mode)
      try {
        await w.bobRecord('admin', { type: 'admin_claim', channel: 'hall', join_fee: 0.00001 })
        await w.fake.control.confirm()
        const bob = await w.start('bob')
        assert.equal(await join(bob, 'hall'), 'Joining channel: hall')
        // bob hands hall to carol; the hand-over is not mined yet.
        await w.bobRecord('admin', { type: 'admin_claim', channel: 'hall', handle: 'carol', join_fee: 0.00001 })
        const posted = async () => (await w.recordsAt('admin')) + (await w.recordsAt('ban'))
        const before = await posted()
        const NOT_ADMIN = 'You are not the admin of "hall".'
        const rows = [
          { lines: 'set join fee 0.001', clean: 'Only the channel admin can set a join fee.' },
          { lines: 'ban alice', clean: 'You are not the admin of this channel.' },
          { lines: 'leave admin hall', clean: NOT_ADMIN },
          { lines: 'assign admin hall dave', clean: NOT_ADMIN },
          { lines: 'claim channel admin', partial: 'Could not check existing admin claims. Try again in a moment.', clean: 'Channel "hall" is already claimed by @carol. Claim rejected.' }
        ]
        const ends = row => l => TRY_AGAIN.test(l) || l === row.clean ||
          /^(You are not the admin|Only the channel admin|You are already admin|Channel "hall" is already claimed)/.test(l)

        await w.failUnminedListings('admin')
        for (const row of rows) {
          assert.equal(await command(bob, row.lines, ends(row)), row.partial ?? VERIFY_UNKNOWN, `${row.lines} (listed in part)`)
        }
        assert.equal(await posted(), before, 'nothing posted on an undecided admin')

        await w.lift()
        for (const row of rows) assert.equal(await command(bob, row.lines, ends(row)), row.clean, row.lines)
        assert.equal(await posted(), before)
      } finally {
        await w.stop()
      }
    })
  }
})
