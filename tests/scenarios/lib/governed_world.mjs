// A fake network in which bob (a node of his own, whose records his wallet's
// identity key signs) governs channels, and the nodes of bob and the other
// users, all reading the chain through one indexer ("woc", "oi" or
// "junglebus"). Also the answers a test makes fail: the listings of a
// protocol address that show what is not mined yet, and the reads of one
// transaction, and the ledger's word on what was paid.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { injectSigned, roleAddress, seedChannelRecords } from './channels.mjs'
import { PEOPLE, walletKeys } from './chat_world.mjs'
import { startFakenet } from './fakenet.mjs'
import { intakeSettings, rootWithWallet } from './intake_world.mjs'
import { feeAddress, paidTo } from './mutation/commands/governance.mjs'
import { startVns } from './vns.mjs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { Transaction } = require('@bsv/sdk')

const SEP = '\x1f'
export const MODES = ['woc', 'oi', 'junglebus']
export const TRY_AGAIN = /Try again in a moment\.$/
const FAILING = 100000  // answers that fail until the faults are lifted

export async function governedWorld (mode) {
  const fake = await startFakenet()
  const nodes = []
  const roots = {}
  await seedChannelRecords(fake)
  await fake.control.paymail('operator-name', { alias: 'bob', address: feeAddress('bob') })
  const bobKey = walletKeys(PEOPLE.bob.words).identity
  const woc = new URL(fake.settings.whatsonchain.api_base).pathname

  // Starts (or, with its root kept, starts again) the node of a handle.
  async function start (handle, { sats = 300000 } = {}) {
    let root = roots[handle]
    if (!root) {
      const keys = walletKeys(PEOPLE[handle].words)
      root = roots[handle] = rootWithWallet(handle, PEOPLE[handle].words)
      const userinfo = path.join(root, 'localappdata', 'VelkoNode', 'userinfo')
      mkdirSync(userinfo, { recursive: true })
      writeFileSync(path.join(userinfo, 'vn_indexer.txt'), `${mode}\n`)
      await fake.control.setPki(handle, keys.identityPub)
      if (sats > 0) await fake.control.fund(keys.address, sats, { confirm: true })
    }
    const vns = await startVns({ root, settings: intakeSettings(fake, 200) })
    nodes.push(vns)
    vns.send('auto pay on')
    await vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
    return vns
  }

  const failAll = async routes => { for (const route of routes) await fake.control.failNext(route, 500, FAILING) }
  // Every read of the transaction fails, alone and in batches.
  const failTxReads = txid => failAll([`${woc}/tx/${txid}`, `${woc}/tx/hash/${txid}`, `/operator/oi/tx/${txid}`,
    `/junglebus/v1/transaction/get/${txid}`, 'woc.txs'])

  return {
    fake,
    mode,
    start,
    userinfo: handle => path.join(roots[handle], 'localappdata', 'VelkoNode', 'userinfo'),
    // A governance record of bob's, signed by his node's key, sent through
    // `via` (the fake, or one whose control sees the transaction first); its txid.
    bobRecord: (role, record, via = fake) => injectSigned(via, role, 'bob', { handle: 'bob', ...record }, bobKey),
    // The listings of the role's address that show unmined transactions fail.
    failUnminedListings: role => {
      const address = roleAddress(fake, role)
      return failAll([`${woc}/address/${address}/unspent`, `${woc}/address/${address}/unconfirmed`,
        `/operator/oi/oracle/${role}/txids`, `/operator/oi/oracle/${address}/txids`])
    },
    // The fake as a record's sender uses it (injectSigned's first argument),
    // except that every read of what it sends fails from before it is sent,
    // so that no node reads it on its way in.
    unreadable: {
      ...fake,
      control: {
        ...fake.control,
        inject: async hex => {
          await failTxReads(Transaction.fromHex(hex).id('hex'))
          return fake.control.inject(hex)
        }
      }
    },
    lift: () => fake.control.reset('requests'),
    paidToBob: () => paidTo(fake, feeAddress('bob')),
    // Transactions the ledger shows paid to the role's address.
    recordsAt: async role => (await fake.control.txs({ address: roleAddress(fake, role) })).length,
    async stop () {
      for (const vns of nodes) await vns.stop()
      await fake.stop()
      for (const root of Object.values(roots)) rmSync(root, { recursive: true, force: true })
    }
  }
}

// Sends the lines of a command and waits for the line that ends it, or for
// a confirmation question, which is answered "no" (and then reported, so
// that a question asked where a refusal was due fails the test, paying
// nothing). Gives that line.
export async function command (vns, lines, ends, { timeoutMs = 40000 } = {}) {
  for (const line of [].concat(lines)) vns.send(line)
  const asks = l => l.startsWith('[VN-CONFIRM]') || l.startsWith('[VN-JOIN-FEE]') || l.startsWith('[VN-CLAIM-ADMIN]')
  const { line } = await vns.waitFor(l => asks(l) || ends(l), { timeoutMs })
  if (asks(line)) {
    vns.send('no')
    await vns.waitFor(l => /cancelled\.$/.test(l), { timeoutMs })
  }
  return line
}

// "join channel" and the name; the fee question answered `answer`. Gives
// the line that ended the join.
export async function join (vns, channel, { answer = 'yes', timeoutMs = 40000 } = {}) {
  vns.send('join channel')
  vns.send(channel)
  const end = l => l.endsWith(`Joining channel: ${channel}`) || TRY_AGAIN.test(l) ||
    /banned|locked|not paid|cancelled|already in this channel/i.test(l)
  const first = await vns.waitFor(l => l.startsWith('[VN-JOIN-FEE]') || end(l), { timeoutMs })
  if (!first.line.startsWith('[VN-JOIN-FEE]')) return first.line
  vns.send(answer)
  return (await vns.waitFor(end, { timeoutMs })).line
}

// "users present": the handles listed, or null for the failed lookup.
export async function usersPresent (vns, { timeoutMs = 40000 } = {}) {
  const mark = vns.mark()
  vns.send('users present')
  const { line } = await vns.waitFor(l => l === '[VN-PRESENT-END]' || l === '[VN-PRESENT-FAIL]', { timeoutMs })
  if (line === '[VN-PRESENT-FAIL]') return null
  return vns.linesSince(mark).filter(l => l.startsWith(`[VN-PRESENT]${SEP}`)).map(l => l.split(SEP)[1]).sort()
}
