// Channel answers while a listed record's transaction cannot be read: who is
// present (a leave that cannot be read, or an admin's leave of another user
// while the admin history is listed in part) and posting while a ban of
// unknown content waits to be read. Undecided answers say so and pay
// nothing; once the records read, the verdict is the true one. In each
// indexer mode.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { injectSigned, ownArrival } from './lib/channels.mjs'
import { MODES, governedWorld, join, usersPresent } from './lib/governed_world.mjs'

describe('users present with a listed presence record undecided', { concurrency: MODES.length }, () => {
  for (const mode of MODES) {
    test(`${mode}: the lookup fails instead of counting or dropping the user`, async () => {
      const w = await governedWorld(mode)
      try {
        await w.bobRecord('admin', { type: 'admin_claim', channel: 'hall', join_fee: 0.00001 })
        await w.fake.control.confirm()
        const alice = await w.start('alice')
        alice.send('channel lookup on')
        await alice.waitFor('[VN-LOOKUP]\x1fon')
        assert.equal(await join(alice, 'hall'), 'Joining channel: hall')
        // carol leaves by her own record, which no one can read yet; bob,
        // the admin, writes dave's leave.
        for (const handle of ['carol', 'dave']) await injectSigned(w.fake, 'join', handle, { type: 'channel_join', channel: 'hall', handle })
        await w.fake.control.confirm()
        await injectSigned(w.unreadable, 'leave', 'carol', { type: 'channel_leave', channel: 'hall', handle: 'carol' })
        await w.bobRecord('leave', { type: 'channel_leave', channel: 'hall', handle: 'dave' })
        await w.fake.control.confirm()
        // An unmined admin record keeps the admin history's unmined part non-empty.
        await w.bobRecord('admin', { type: 'admin_claim', channel: 'yard', join_fee: 0.00001 })

        const rows = [
          { name: 'a leave whose transaction cannot be read', fault: async () => {} },
          { name: 'an admin\'s leave while the admin history is listed in part', fault: () => w.failUnminedListings('admin') }
        ]
        for (const row of rows) {
          await row.fault()
          assert.equal(await usersPresent(alice), null, row.name)
          await w.lift()
          assert.deepEqual(await usersPresent(alice), ['alice'], `${row.name}, lifted`)
        }
      } finally {
        await w.stop()
      }
    })
  }
})

describe('posting while a ban transaction waits to be read', { concurrency: MODES.length }, () => {
  for (const mode of MODES) {
    test(`${mode}: the post is refused unpaid, and the ban parks the user once read`, async () => {
      const w = await governedWorld(mode)
      try {
        await w.bobRecord('admin', { type: 'admin_claim', channel: 'hall', join_fee: 0.00001 })
        await w.fake.control.confirm()
        const alice = await w.start('alice')
        assert.equal(await join(alice, 'hall'), 'Joining channel: hall')

        await alice.waitFor(ownArrival, { timeoutMs: 40000 })
        const ban = await w.bobRecord('ban', { type: 'banned', channel: 'hall', handle: 'alice' }, w.unreadable)
        const reads = async () => Object.entries(await w.fake.control.pathCounts())
          .reduce((n, [path, count]) => n + (path.includes(ban) ? count : 0), 0)
        const until = Date.now() + 30000
        while (await reads() === 0) {
          assert.ok(Date.now() < until, 'the node tried to read the ban')
          await new Promise(resolve => setTimeout(resolve, 100))
        }

        alice.send('say hello while unread')
        const { line } = await alice.waitFor(l => /Try again in a moment\.$|banned/.test(l) || l.endsWith('hello while unread'), { timeoutMs: 40000 })
        // The post meets the unread ban at the channel check or, when the
        // node's first read of the ban has not ended by then, at the payment:
        // either refuses it unpaid.
        assert.ok(['Could not check ban status. Try again in a moment.',
          'error: could not check ban status. Try again in a moment.'].includes(line), line)
        await new Promise(resolve => setTimeout(resolve, 1000))
        assert.deepEqual(await w.fake.control.txs({ contains: 'hello while unread' }), [], 'nothing posted')

        await w.lift()
        alice.send('say hello once read')
        await alice.waitFor('You have been banned from your previous channel.', { timeoutMs: 40000 })
        assert.deepEqual(await w.fake.control.txs({ contains: 'hello once read' }), [])
      } finally {
        await w.stop()
      }
    })
  }
})
