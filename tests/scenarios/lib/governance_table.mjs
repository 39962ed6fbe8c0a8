// The governance table: a user's questions about channels that bob (another
// node; his records are signed by his wallet's identity key) governs, each
// asked while the answers about one of his records fail, and again once they
// are right. Rows are made, not written: record kind × failure × question ×
// indexer mode. A failure is the record transaction's routes answering 500,
// answering 200 with bytes whose only data output holds no record, or one of
// the generated answer mutations (lib/mutation) of that transaction's answers
// in the row's clean run, picked by a seed.
//
// The questions: "join channel" answered "yes" to the fee (the join's strict
// ban check, lock check and fee), the same answered "no" (the fee question),
// and a start in the channel (the start-up ban check and its boot-ban file).
// A row passes when, under the failure, the question gives its clean verdict
// or holds back ("try again", and for a start nothing stored in the boot-ban
// file) with no fee paid; and, asked again in the same node once the answers
// are right, gives the clean verdict at once (nothing it read under the
// failure was kept as final).
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createCipheriv, createHash, randomBytes } from 'node:crypto'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { injectSigned, injectSignedAt, seedChannelRecords } from './channels.mjs'
import { PEOPLE, walletKeys } from './chat_world.mjs'
import { startFakenet } from './fakenet.mjs'
import { switchToJungleBus } from './live_stream.mjs'
import { heldBack, preparedRoot, quietSettings, strangerWorld, walletNames } from './mutation/commands/common.mjs'
import { feeAddress } from './mutation/commands/governance.mjs'
import { generateRows, sampleRows } from './mutation/rows.mjs'
import { describeWorld } from './mutation/world.mjs'
import { startVns } from './vns.mjs'

const SEP = '\x1f'
const WORLD = 'governance-table'
const WAIT = { timeoutMs: 60000 }

export const KINDS = ['claim', 'handover', 'fee', 'ban', 'unban', 'lock']
export const QUESTIONS = ['join', 'fee', 'boot']
export const MODES = ['oi', 'woc', 'junglebus']
// Generated mutations picked per kind, question and mode.
export const PICKED = 3
export const FAILURES = ['status-500', 'not-record', ...Array.from({ length: PICKED }, (_, i) => `mutation-${i + 1}`)]

// The channel of each kind and the record under test in it.
const CHANNEL = { claim: 'claimed', handover: 'handed', fee: 'pricey', ban: 'barred', unban: 'pardon', lock: 'locked' }
// The routes that answer a transaction by its txid.
const TX_ROUTES = new Set(['woc.txs', 'woc.tx', 'woc.txHex', 'woc.txRaw', 'junglebus.tx', 'operator.oracleTx'])
const JUNK_SCRIPT_HEX = Buffer.from([0x00, 0x6a, 12, ...Buffer.from('not a record')]).toString('hex')

// Every row's id, in a stable order.
export function tableRows () {
  return KINDS.flatMap(kind => FAILURES.flatMap(failure => QUESTIONS.flatMap(question =>
    MODES.map(mode => ({ id: `${kind} ${failure} ${question} ${mode}`, kind, failure, question, mode })))))
}

// A token id wrapped as every node wraps it (AES-256-CBC under the SHA-256
// of the shared label, the IV in front).
export function wrapToken (fake, tokenId) {
  const label = fake.settings.lock_wrap_label ?? 'VelkoNode-chlock-wrap-1'
  const iv = randomBytes(16)
  const cipher = createCipheriv('aes-256-cbc', createHash('sha256').update(label).digest(), iv)
  return Buffer.concat([iv, cipher.update(tokenId, 'utf8'), cipher.final()]).toString('hex')
}

// bob's records, one channel per kind; the claims are mined first, then the
// records under test (an unban after its ban, a block later).
async function buildWorld (fake) {
  const admin = walletKeys(PEOPLE.bob.words).identity
  const { words } = PEOPLE.alice
  const keys = walletKeys(words)
  await seedChannelRecords(fake)
  await fake.control.setPki('alice', keys.identityPub)
  await fake.control.fund(keys.address, 400000, { confirm: true })
  for (const handle of ['bob', 'carol']) await fake.control.paymail('operator-name', { alias: handle, address: feeAddress(handle) })
  // The node's folder is prepared before bob's records exist: a start reads
  // and keeps the mined governance records it finds.
  const settings = quietSettings(fake)
  const root = await preparedRoot('alice', words, settings)
  // For the start-up check: a folder per kind whose saved profile sits in
  // the kind's channel (joined and saved while it had no admin yet).
  const bootRoots = {}
  for (const kind of KINDS) {
    bootRoots[kind] = mkdtempSync(path.join(tmpdir(), 'vns-govtable-boot-'))
    cpSync(root, bootRoots[kind], { recursive: true })
    const vns = await startVns({ root: bootRoots[kind], settings })
    try {
      vns.send('auto pay on')
      await vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
      vns.send('join channel')
      vns.send(CHANNEL[kind])
      await vns.waitFor(`Joining channel: ${CHANNEL[kind]}`, WAIT)
      vns.send('save')
      await vns.waitFor('[VN-SAVE-DONE]', WAIT)
    } finally {
      await vns.stop()
    }
  }
  const sign = (role, record) => injectSigned(fake, role, 'bob', record, admin)
  const claim = (channel, fee = 0.00001) => sign('admin', { type: 'admin_claim', channel, handle: 'bob', join_fee: fee })
  const targets = {}
  targets.claim = await claim(CHANNEL.claim)
  for (const kind of ['handover', 'fee', 'ban', 'unban', 'lock']) await claim(CHANNEL[kind])
  await sign('ban', { type: 'banned', channel: CHANNEL.unban, handle: 'alice' })
  await fake.control.confirm()
  targets.handover = await sign('admin', { type: 'admin_claim', channel: CHANNEL.handover, handle: 'carol', join_fee: 0.00002 })
  targets.fee = await claim(CHANNEL.fee, 0.0005)
  targets.ban = await sign('ban', { type: 'banned', channel: CHANNEL.ban, handle: 'alice' })
  targets.lock = await injectSignedAt(fake, fake.settings.channel_lock_address, 'bob',
    { type: 'channel_lock', channel: CHANNEL.lock, handle: 'bob', token: wrapToken(fake, 'nobody-holds_0') }, admin)
  await fake.control.confirm()
  targets.unban = await sign('ban', { type: 'unbanned', channel: CHANNEL.unban, handle: 'alice' })
  await fake.control.confirm()
  const dataOutput = {}
  for (const [kind, txid] of Object.entries(targets)) {
    dataOutput[kind] = (await fake.control.tx(txid)).outputs.findIndex(o => o.opReturn)
  }
  const other = await strangerWorld(fake)
  return {
    settings,
    root,
    bootRoots,
    targets,
    dataOutput,
    payees: { bob: feeAddress('bob'), carol: feeAddress('carol') },
    named: { ...walletNames(words), ...Object.fromEntries(Object.entries(targets).map(([k, t]) => [`${k}Record`, t])) },
    other
  }
}

// The mutation rules of a fixed failure of the transaction `txid` (its data
// output at `k`): the batch route fails, so each read is a single read.
function fixedRules (fake, failure, txid, k) {
  const woc = new URL(fake.settings.whatsonchain.api_base).pathname
  const batch = { route: 'woc.txs', op: 'status', status: 500 }
  const doc = [['woc.tx', `${woc}/tx/${txid}`], ['woc.tx', `${woc}/tx/hash/${txid}`], ['operator.oracleTx', `/operator/oi/tx/${txid}`]]
  const raw = [['woc.txHex', `${woc}/tx/${txid}/hex`], ['woc.txRaw', `${woc}/tx/${txid}/raw`]]
  const jb = `/junglebus/v1/transaction/get/${txid}`
  if (failure === 'status-500') {
    const fail = (route, p) => ({ route, path: p, op: 'status', status: 500 })
    return [batch, ...[...doc, ...raw].map(([r, p]) => fail(r, p)), fail('junglebus.tx', jb)]
  }
  const junk = { op: 'raw-output', output: k, field: 'script', script: 'junk' }
  return [batch,
    ...doc.map(([route, p]) => ({ route, path: p, op: 'set', member: ['vout', k, 'scriptPubKey', 'hex'], value: JUNK_SCRIPT_HEX })),
    ...raw.map(([route, p]) => ({ route, path: p, member: [], ...junk })),
    { route: 'junglebus.tx', path: jb, member: ['transaction'], ...junk }]
}

// A verdict from the line that ended the question and the fee the ledger
// shows paid since the question was asked.
function verdictOf (line, fee, paid) {
  const payments = Object.entries(paid).filter(([, sats]) => sats > 0).map(([who, sats]) => `${sats} to ${who}`)
  if (line.includes('Joining channel: ')) {
    return { verdict: `joined, paid ${payments.join(', ') || 'nothing'}`, undecided: false }
  }
  if (payments.length > 0) return { verdict: `paid ${payments.join(', ')} without a join`, undecided: false, detail: line }
  if (line === 'Join cancelled.' && fee !== null) return { verdict: `asked ${fee}, cancelled`, undecided: false }
  return heldBack(line)
}

// One worker: a fake network with the world built and saved.
export async function openTable () {
  const fake = await startFakenet()
  try {
    const ctx = await buildWorld(fake)
    await fake.control.saveWorld(WORLD)
    const world = await describeWorld(fake, { named: ctx.named, other: ctx.other })
    return {
      fake,
      ctx,
      world,
      clean: new Map(),
      async close () {
        for (const dir of [ctx.root, ...Object.values(ctx.bootRoots)]) rmSync(dir, { recursive: true, force: true })
        await fake.stop()
      }
    }
  } catch (e) {
    await fake.stop()
    throw e
  }
}

async function paidSince (fake, payees, before) {
  const now = {}
  for (const [who, address] of Object.entries(payees)) {
    let sats = 0
    for (const tx of await fake.control.txs({ address })) {
      for (const o of tx.outputs) if (o.address === address) sats += o.satoshis
    }
    now[who] = sats - (before?.[who] ?? 0)
  }
  return now
}

// Asks the question once in a running node; gives its verdict.
async function ask (table, vns, { kind, question }) {
  const { fake, ctx } = table
  const channel = CHANNEL[kind]
  const before = await paidSince(fake, ctx.payees, null)
  vns.send('join channel')
  vns.send(channel)
  const end = l => l.endsWith(`Joining channel: ${channel}`) || /Try again in a moment\.$|held back/i.test(l) ||
    l === 'You have been banned from that channel.' || l.startsWith('This channel is locked.') ||
    l.startsWith('Join fee was not paid') || l === 'Join cancelled.' || l === 'You are already in this channel.' ||
    l.startsWith('[VN-JOIN-ERR]')
  const first = await vns.waitFor(l => l.startsWith('[VN-JOIN-FEE]') || end(l), WAIT)
  let line = first.line
  let fee = null
  if (line.startsWith('[VN-JOIN-FEE]')) {
    fee = `${first.fields[1]} to ${first.fields[2]}`
    vns.send(question === 'join' ? 'yes' : 'no')
    line = (await vns.waitFor(end, WAIT)).line
  }
  return verdictOf(line, fee, await paidSince(fake, ctx.payees, before))
}

// A node started from a copy of the prepared folder on the restored world,
// in the row's indexer mode.
async function startNode (table, row, rules = []) {
  const { fake, ctx } = table
  await fake.control.restoreWorld(WORLD)
  await fake.control.reset('requests')
  const root = mkdtempSync(path.join(tmpdir(), 'vns-govtable-'))
  cpSync(row.question === 'boot' ? ctx.bootRoots[row.kind] : ctx.root, root, { recursive: true })
  const node = {
    root,
    rules,
    bootFileBefore: bootBanText(root),
    vns: null,
    // The start-up check runs before any command: the indexer is chosen by
    // its file and the failure is in place before the start.
    async start () {
      if (row.question === 'boot') {
        if (row.mode !== 'oi') writeFileSync(path.join(userinfoOf(root), 'vn_indexer.txt'), row.mode)
        for (const rule of node.rules) await fake.control.mutate(rule)
      }
      node.vns = await startVns({ root, settings: ctx.settings })
      if (row.question === 'boot') return
      node.vns.send('auto pay on')
      await node.vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
      if (row.mode === 'junglebus') await switchToJungleBus(node.vns, fake)
      else if (row.mode !== 'oi') {
        node.vns.send(`indexer ${row.mode}`)
        await node.vns.waitFor(`[VN-INDEXER]${SEP}${row.mode}`)
      }
      for (const rule of node.rules) await fake.control.mutate(rule)
    },
    async halt () {
      node.vns?.kill()
      await node.vns?.exited
      node.vns = null
    },
    async stop () {
      await node.halt()
      rmSync(root, { recursive: true, force: true })
    }
  }
  await node.start()
  return node
}

const userinfoOf = root => path.join(root, 'localappdata', 'VelkoNode', 'userinfo')
const bootBanText = root => {
  const file = path.join(userinfoOf(root), 'oracle_boot_ban.json')
  return existsSync(file) ? readFileSync(file, 'utf8') : ''
}

// The start-up check's verdict from the lines of a start; a check that held
// back must have stored nothing in the boot-ban file.
function bootVerdict (node, channel, fileBefore) {
  const lines = node.vns.lines
  if (lines.includes(`[VN-BANNED]${SEP}${channel}`)) return { verdict: 'parked as banned', undecided: false }
  const held = lines.find(l => l.startsWith('Could not check ban status'))
  if (held !== undefined) {
    return bootBanText(node.root) === fileBefore
      ? { verdict: 'held back', undecided: true, detail: held }
      : { verdict: 'held back, but the boot-ban file changed', undecided: false, detail: bootBanText(node.root) }
  }
  // The file is sealed: whether it was written is what can be told.
  return { verdict: bootBanText(node.root) === node.bootFileBefore ? 'stays, nothing stored' : 'stays, a verdict stored', undecided: false }
}

// Whether a generated row of a batch answer changes the entry of `txid`
// (its member starts at that entry's index).
function aboutEntry (captured, row, txid) {
  const at = /^\[(\d+)\]/.exec(row.member)
  if (at === null) return false
  return captured.some(answer => {
    if (answer.route !== row.route || !answer.body.includes(txid)) return false
    try {
      return JSON.parse(answer.body)[Number(at[1])]?.txid === txid
    } catch {
      return false
    }
  })
}

const textHash = text => [...text].reduce((h, c) => (Math.imul(h, 31) + c.charCodeAt(0)) >>> 0, 7)

// The clean verdict of a question and the generated mutation rules of its
// record transaction's answers, once per kind, question and mode.
async function cleanOf (table, row, seed) {
  const key = `${row.kind} ${row.question} ${row.mode}`
  if (table.clean.has(key)) return table.clean.get(key)
  const { fake, ctx, world } = table
  let verdict, captured
  if (row.question === 'boot') {
    // The start is the question: its answers are those of a start.
    await fake.control.restoreWorld(WORLD)
    await fake.control.startCapture()
    const node = await startNode(table, row)
    try {
      verdict = bootVerdict(node, CHANNEL[row.kind], null)
      captured = await fake.control.stopCapture()
    } finally {
      await node.stop()
    }
  } else {
    const node = await startNode(table, row)
    try {
      await fake.control.startCapture()
      verdict = await ask(table, node.vns, row)
      captured = await fake.control.stopCapture()
    } finally {
      await node.stop()
    }
  }
  if (verdict.undecided) throw new Error(`${key}: the clean run decided nothing: ${verdict.detail}`)
  await fake.control.restoreWorld(WORLD)
  const txid = ctx.targets[row.kind]
  const keep = answer => TX_ROUTES.has(answer.route) && (answer.path.includes(txid) || answer.body.includes(txid))
  const generated = (await generateRows({ command: `governance ${key}`, captured, world, fake, keep }))
    .filter(row => row.rule.path.includes(txid) || aboutEntry(captured, row, txid))
  const picked = sampleRows(generated, PICKED, (seed ^ textHash(key)) >>> 0)
  const entry = { verdict, picked }
  table.clean.set(key, entry)
  return entry
}

// Runs one row: the question under the failure, then again once it is lifted.
export async function runTableRow (table, row, seed) {
  const started = Date.now()
  const { fake, ctx } = table
  const clean = await cleanOf(table, row, seed)
  let rules
  let label = row.failure
  if (row.failure.startsWith('mutation-')) {
    const pick = clean.picked[Number(row.failure.split('-')[1]) - 1]
    if (pick === undefined) return { row, pass: true, skipped: 'no such generated mutation', seconds: 0 }
    rules = [pick.rule]
    label = `${row.failure} (${pick.route} ${pick.path} ${pick.member} ${pick.mutation})`
  } else {
    rules = fixedRules(fake, row.failure, ctx.targets[row.kind], ctx.dataOutput[row.kind])
  }
  const result = { row, label, clean: clean.verdict.verdict }
  if (row.question === 'boot') return bootRow(table, row, rules, clean, result, started)
  const node = await startNode(table, row, rules)
  try {
    result.failing = await ask(table, node.vns, row).catch(e => ({ verdict: `no answer (${e.message.split('\n')[0]})`, undecided: false }))
    await fake.control.clearMutations()
    // A join made cannot be asked again: the row stands on the join.
    result.lifted = result.failing.verdict.startsWith('joined')
      ? result.failing
      : await ask(table, node.vns, row).catch(e => ({ verdict: `no answer (${e.message.split('\n')[0]})`, undecided: false }))
  } finally {
    await node.stop()
  }
  const heldOk = result.failing.undecided === true
  result.pass = (result.failing.verdict === clean.verdict.verdict || heldOk) && result.lifted.verdict === clean.verdict.verdict
  result.seconds = (Date.now() - started) / 1000
  return result
}

// A start-up row: the node starts under the failure, then starts again in
// the same folder once it is lifted.
async function bootRow (table, row, rules, clean, result, started) {
  const { fake } = table
  const fileBefore = bootBanText(table.ctx.bootRoots[row.kind])
  const noStart = e => ({ verdict: `no start (${e.message.split('\n')[0]})`, undecided: false })
  let node = null
  try {
    node = await startNode(table, row, rules)
    result.failing = bootVerdict(node, CHANNEL[row.kind], fileBefore)
  } catch (e) {
    result.failing = noStart(e)
  }
  try {
    await fake.control.clearMutations()
    if (node !== null) {
      await node.halt()
      node.rules = []
      node.bootFileBefore = bootBanText(node.root)
      await node.start()
      result.lifted = bootVerdict(node, CHANNEL[row.kind], null)
    } else {
      result.lifted = { verdict: 'not asked', undecided: false }
    }
  } catch (e) {
    result.lifted = noStart(e)
  } finally {
    await node?.stop()
  }
  result.pass = (result.failing.verdict === clean.verdict.verdict || result.failing.undecided === true) &&
    result.lifted.verdict === clean.verdict.verdict
  result.seconds = (Date.now() - started) / 1000
  return result
}

export function describeRow (r) {
  if (r.skipped) return `SKIP ${r.row.id}: ${r.skipped}`
  const got = v => `${v.verdict}${v.detail ? ` (${v.detail})` : ''}`
  return `${r.pass ? 'ok' : 'FAIL'} ${r.row.id} | ${r.label} | clean: ${r.clean} | failing: ${got(r.failing)} | lifted: ${got(r.lifted)}`
}

// Runs the rows on `jobs` workers, each with a fake network of its own.
export async function runTable (rows, { jobs = 1, seed = 1, onResult = () => {} } = {}) {
  const queue = [...rows]
  const results = []
  const work = async () => {
    const table = await openTable()
    try {
      for (let row = queue.shift(); row !== undefined; row = queue.shift()) {
        const result = await runTableRow(table, row, seed)
        results.push(result)
        onResult(result)
      }
    } finally {
      await table.close()
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, Math.min(jobs, rows.length)) }, work))
  return results
}

export { sampleRows }
