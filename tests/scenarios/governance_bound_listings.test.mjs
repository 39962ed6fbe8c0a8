// A user's joins into channels alice governs, in each indexer mode, when the
// address listings of the admin and ban addresses are odd: a listing that
// holds records paid to another address, an answer about another address, a
// stored scan the chain no longer agrees with, and a transaction answer whose
// block height moves a ban after a later unban. Each odd answer either leaves
// the join undecided or gives the clean verdict, and the clean verdict comes
// back at once when the answer is right again, also after a restart.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { injectSigned, injectSignedAt, roleAddress, seedChannelRecords } from './lib/channels.mjs'
import { injectRecord } from './lib/chat_records.mjs'
import { walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet, WALLET_WORDS } from './lib/intake_world.mjs'
import { switchToJungleBus } from './lib/live_stream.mjs'
import { startVns } from './lib/vns.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { PrivateKey } = require('@bsv/sdk')

const SEP = '\x1f'
const LONG = { timeoutMs: 40000 }
const MODES = ['woc', 'oi', 'junglebus']
const BANNED = 'You have been banned from that channel.'
const TRY_AGAIN = /Try again in a moment\.$/
const ALICE_FEE = '0.00020000'

let fake
let foreignClaim  // mallory's claim of "den", paid elsewhere, and its block
const roots = []
const running = new Set()
const elsewhere = () => PrivateKey.fromRandom().toAddress()

const wocPath = end => new URL(`${fake.settings.whatsonchain.api_base}${end}`).pathname
const historyPath = address => wocPath(`/address/${address}/confirmed/history`)
const getJson = async end => (await fetch(`${fake.base}${end}`)).json()

// A root for bob's node that reads the chain through `mode`.
function rootIn (mode) {
  const root = rootWithWallet()
  roots.push(root)
  const userinfo = path.join(root, 'localappdata', 'VelkoNode', 'userinfo')
  mkdirSync(userinfo, { recursive: true })
  writeFileSync(path.join(userinfo, 'vn_indexer.txt'), `${mode}\n`)
  return root
}

async function startNode (root) {
  const vns = await startVns({ root, settings: intakeSettings(fake, 200) })
  running.add(vns)
  vns.send('auto pay on')
  await vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
  return vns
}

async function stopNode (vns) {
  running.delete(vns)
  await vns.stop()
}

// "join channel" into the channel: the line that decided it. A fee question
// is answered "no", so no fee is ever paid here; its fields are given.
async function join (vns, channel) {
  vns.send('join channel')
  vns.send(channel)
  const first = await vns.waitFor(l => l.startsWith('[VN-JOIN-FEE]') || l === BANNED ||
    TRY_AGAIN.test(l) || l.endsWith(`Joining channel: ${channel}`), LONG)
  if (!first.line.startsWith('[VN-JOIN-FEE]')) return first.line
  vns.send('no')
  await vns.waitFor(l => /cancel|not paid|not added/i.test(l), LONG)
  return first.line.split(SEP).slice(1, 4).join(' ')
}

const feeAsked = (channel, fee, admin) => `${channel} ${fee} ${admin}`

// The rules that put an entry for txid (mined at block) into every listing
// of the role's address the indexers give: WhatsOnChain's confirmed history,
// the operator's role and address lists, JungleBus's address list (whose
// entry names the address it was asked for).
function mixIn (role, txid, block) {
  const address = roleAddress(fake, role)
  return [
    { route: 'woc.confirmedHistory', path: historyPath(address), op: 'mix-in', member: ['result'], entries: [{ tx_hash: txid, height: block.height }] },
    { route: 'operator.oracleTxids', path: `/operator/oi/oracle/${role}/txids`, op: 'mix-in', member: ['txids'], entries: [txid] },
    { route: 'operator.oracleTxids', path: `/operator/oi/oracle/${address}/txids`, op: 'mix-in', member: ['txids'], entries: [txid] },
    {
      route: 'junglebus.address',
      path: `/junglebus/v1/address/get/${address}`,
      op: 'mix-in',
      member: [],
      entries: [{ id: `${address}:${txid}`, address, transaction_id: txid, block_hash: block.hash, block_height: block.height, block_time: block.time, block_index: 1 }]
    }
  ]
}

async function mutateAll (rules) {
  for (const rule of rules) await fake.control.mutate(rule)
}

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  const keys = walletKeys(WALLET_WORDS)
  await fake.control.setPki('bob', keys.identityPub)
  await fake.control.fund(keys.address, 400000, { confirm: true })
  // Mallory's claim of "den" is correctly signed and mined before alice's
  // own, but it pays another address.
  const txid = await injectSignedAt(fake, elsewhere(), 'mallory', { type: 'admin_claim', channel: 'den', handle: 'mallory', join_fee: 0.005 })
  foreignClaim = { txid, block: await fake.control.confirm() }
  await new Promise(resolve => setTimeout(resolve, 1100))
  // A node keeps its admin scan a while: every claim comes first.
  for (const channel of ['lobby', 'den', 'keep', 'hall', 'gate']) {
    await injectSigned(fake, 'admin', 'alice', { type: 'admin_claim', channel, handle: 'alice', join_fee: Number(ALICE_FEE) })
  }
  await fake.control.confirm()
})

after(async () => {
  for (const vns of running) await vns.stop()
  await fake?.stop()
  for (const root of roots) rmSync(root, { recursive: true, force: true })
})

test('records paid to another address and listed under a role address decide nothing, in every mode', async () => {
  // Alice's ban of bob is correctly signed, but pays another address.
  const ban = await injectSignedAt(fake, elsewhere(), 'alice', { type: 'banned', channel: 'lobby', handle: 'bob' })
  const banBlock = await fake.control.confirm()
  await mutateAll([...mixIn('admin', foreignClaim.txid, foreignClaim.block), ...mixIn('ban', ban, banBlock)])
  try {
    for (const mode of MODES) {
      const vns = await startNode(rootIn(mode))
      assert.equal(await join(vns, 'lobby'), feeAsked('lobby', ALICE_FEE, 'alice'), mode)
      assert.equal(await join(vns, 'den'), feeAsked('den', ALICE_FEE, 'alice'), mode)
      await stopNode(vns)
    }
  } finally {
    await fake.control.clearMutations()
  }
})

test('a ban that the live stream shows but that pays another address is no ban', async () => {
  const vns = await startNode(rootIn('junglebus'))
  await switchToJungleBus(vns, fake)
  const banStream = fake.settings.junglebus.subscription_ids[2]
  await fake.control.subscribe(banStream, [roleAddress(fake, 'ban')], { all: true })
  const mark = vns.mark()
  await injectSignedAt(fake, elsewhere(), 'alice', { type: 'banned', channel: 'lobby', handle: 'bob' })
  await injectSigned(fake, 'ban', 'alice', { type: 'banned', channel: 'gate', handle: 'bob' })
  await vns.waitFor(`[VN-BANNED]${SEP}gate`, LONG)
  await new Promise(resolve => setTimeout(resolve, 1500))
  assert.deepEqual(vns.linesSince(mark).filter(l => l.startsWith('[VN-BANNED]')), [`[VN-BANNED]${SEP}gate`])
  await stopNode(vns)
})

test('listings of the ban address answered with another address\'s listing are no listing of it', async () => {
  // bob is banned from "keep"; every WhatsOnChain listing of the ban address
  // gives the join address's answer, which names the join address.
  await injectSigned(fake, 'ban', 'alice', { type: 'banned', channel: 'keep', handle: 'bob' })
  await fake.control.confirm()
  const ban = roleAddress(fake, 'ban')
  const other = roleAddress(fake, 'join')
  const routes = [['woc.confirmedHistory', 'confirmed/history'], ['woc.unconfirmedHistory', 'unconfirmed/history'], ['woc.unspent', 'unspent'], ['woc.history', 'history']]
  const rules = []
  for (const [route, end] of routes) {
    const body = await (await fetch(`${fake.base}${wocPath(`/address/${other}/${end}`)}`)).text()
    rules.push({ route, path: wocPath(`/address/${ban}/${end}`), op: 'body', body, type: 'application/json' })
  }
  const vns = await startNode(rootIn('woc'))
  await mutateAll(rules)
  let odd
  try {
    odd = await join(vns, 'keep')
  } finally {
    await fake.control.clearMutations()
  }
  assert.match(odd, TRY_AGAIN)
  assert.equal(await join(vns, 'keep'), BANNED)
  await stopNode(vns)
})

test('a scan stored from a listing with an entry the chain does not hold there keeps nothing of it once the listing is right, also after a restart', async () => {
  // Twenty records at the ban address, then an odd listing that adds, past
  // its newest txids, alice's ban of bob from "hall" paid elsewhere.
  const ban = roleAddress(fake, 'ban')
  for (let i = 0; i < 20; i++) {
    await injectRecord(fake.control, [ban], `note ${i}`)
    await fake.control.confirm()
  }
  const foreign = await injectSignedAt(fake, elsewhere(), 'alice', { type: 'banned', channel: 'hall', handle: 'bob' })
  const block = await fake.control.confirm()
  const { token } = await (await fetch(`${fake.base}/junglebus/v1/user/subscription-token`, { method: 'POST', body: JSON.stringify({ id: 'test' }) })).json()
  const history = (await getJson(`${historyPath(ban)}?limit=1000`)).result
  const byRole = (await getJson('/operator/oi/oracle/ban/txids?limit=2000&kind=confirmed')).txids
  const byAddress = (await getJson(`/operator/oi/oracle/${ban}/txids?limit=2000&kind=confirmed`)).txids
  const jungle = await (await fetch(`${fake.base}/junglebus/v1/address/get/${ban}`, { headers: { token } })).json()
  const odd = [
    { route: 'woc.confirmedHistory', path: historyPath(ban), op: 'replace-list', member: ['result'], entries: [...history, { tx_hash: foreign, height: block.height }] },
    { route: 'operator.oracleTxids', path: '/operator/oi/oracle/ban/txids', op: 'replace-list', member: ['txids'], entries: [...byRole, foreign] },
    { route: 'operator.oracleTxids', path: `/operator/oi/oracle/${ban}/txids`, op: 'replace-list', member: ['txids'], entries: [...byAddress, foreign] },
    {
      route: 'junglebus.address',
      path: `/junglebus/v1/address/get/${ban}`,
      op: 'replace-list',
      member: [],
      entries: [...jungle, { ...jungle[0], id: `${ban}:${foreign}`, transaction_id: foreign, block_hash: block.hash, block_height: block.height, block_time: block.time }]
    }
  ]
  const hall = feeAsked('hall', ALICE_FEE, 'alice')
  for (const mode of MODES) {
    const root = rootIn(mode)
    let vns = await startNode(root)
    await mutateAll(odd)
    try {
      assert.equal(await join(vns, 'hall'), hall, `${mode}: the odd listing`)
    } finally {
      await fake.control.clearMutations()
    }
    assert.equal(await join(vns, 'hall'), hall, `${mode}: once the listing is right`)
    await stopNode(vns)
    vns = await startNode(root)
    assert.equal(await join(vns, 'hall'), hall, `${mode}: after a restart`)
    await stopNode(vns)
  }
})

test('a ban whose answer gives a later block than the listing does waits, and the unban after it holds once the answer is right', async () => {
  // Banned and unbanned from "den"; the ban's transaction answers put it
  // five blocks after the unban (a member its txid does not cover).
  const banTx = await injectSigned(fake, 'ban', 'alice', { type: 'banned', channel: 'den', handle: 'bob' })
  await fake.control.confirm()
  await new Promise(resolve => setTimeout(resolve, 1100))
  await injectSigned(fake, 'ban', 'alice', { type: 'unbanned', channel: 'den', handle: 'bob' })
  const unbanBlock = await fake.control.confirm()
  const moved = unbanBlock.height + 5
  const rules = [
    { route: 'woc.txs', op: 'status', status: 500 },
    { route: 'junglebus.tx', op: 'status', status: 500 },
    ...[`/tx/${banTx}`, `/tx/hash/${banTx}`].map(end => ({ route: 'woc.tx', path: wocPath(end), op: 'set', member: ['blockheight'], value: moved }))
  ]
  // The listings in these modes give each mined txid's height.
  for (const mode of ['woc', 'junglebus']) {
    const root = rootIn(mode)
    let vns = await startNode(root)
    await mutateAll(rules)
    let odd
    try {
      odd = await join(vns, 'den')
    } finally {
      await fake.control.clearMutations()
    }
    assert.match(odd, TRY_AGAIN, mode)
    await stopNode(vns)
    vns = await startNode(root)
    assert.equal(await join(vns, 'den'), feeAsked('den', ALICE_FEE, 'alice'), `${mode}: answers right again`)
    await stopNode(vns)
  }
})
