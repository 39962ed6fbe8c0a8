// One world for the periphery commands: a channel history written by another
// user, bob's node (funded wallet) and carol's fresh node, both in the channel.
// Channel snapshots go from bob to carol and stay marked unverified; hostile
// files change nothing; bob sends a paid, sealed and signed report; carol
// looks up identity certificates of every kind, and under 429s and slow
// services the lookup ends with its error line without blocking the node.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createDecipheriv, createHash } from 'node:crypto'
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, truncateSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { channelMessage, injectRecord, signingPreimage, testUser } from './lib/chat_records.mjs'
import { injectSigned, ownArrival, seedChannelRecords, startVnsInChannel } from './lib/channels.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { certificate, inscribeCertificate, revokeCertificate, spendCertificate, writeCertificate } from './lib/identity.mjs'
import { rootWithWallet, WALLET_WORDS } from './lib/intake_world.mjs'

const require = createRequire(new URL('../fakenet/package.json', import.meta.url))
const { BigNumber, BSM, ECIES, PublicKey, Signature, Utils } = require('@bsv/sdk')

const SEP = '\x1f'
const CHANNEL = 'lobby'
const T0 = Math.floor(Date.now() / 1000) - 7200
const PAID_ROUTES = ['woc.broadcast', 'arc.broadcast', 'operator.submit']
// The largest snapshot file an import reads, and the largest text a received
// message may hold.
const SNAPSHOT_MAX_BYTES = 64 * 1024 * 1024
const RECEIVED_TEXT_MAX = 64 * 1024

let fake, bob, carol, work
const roots = []
const history = []
const recipient = testUser('velkonode')

const recallCacheFile = root => path.join(root, 'localappdata', 'VelkoNode', 'userinfo', 'recall_cache.json')
const msgTexts = (vns, from) => vns.lines.slice(from).filter(l => l.startsWith('[VN-MSG]')).map(l => l.split(SEP)[9])
const paidCount = async () => {
  const counts = await fake.control.counts()
  return PAID_ROUTES.reduce((n, r) => n + (counts[r] ?? 0), 0)
}

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  const domain = fake.settings.operator.paymail_domain
  const alice = testUser('alice')
  await fake.control.setPki('alice', alice.identityPub)
  const parlo = [fake.settings.protocol_addresses.parlo.current]
  for (const [i, text] of ['first', 'second', 'third'].entries()) {
    history.push(await injectRecord(fake.control, parlo,
      channelMessage(alice, { text, location: CHANNEL, ts: T0 + i, paymailDomain: domain })))
  }
  // The report recipient publishes its encryption key with a join record.
  await injectSigned(fake, 'join', recipient.handle,
    { type: 'channel_join', channel: 'zed-home', handle: recipient.handle, enc_pub: recipient.encPub })
  const bobKeys = walletKeys(WALLET_WORDS)
  await fake.control.setPki('bob', bobKeys.identityPub)
  await fake.control.fund(bobKeys.address, 50000, { confirm: true })
  await fake.control.confirm()
  work = mkdtempSync(path.join(tmpdir(), 'vns-snapshots-'))
  roots.push(rootWithWallet(), rootWithWallet('carol', PEOPLE.carol.words))
  bob = await startVnsInChannel(fake, roots[0], CHANNEL)
  carol = await startVnsInChannel(fake, roots[1], CHANNEL)
})
after(async () => {
  await bob?.stop()
  await carol?.stop()
  await fake?.stop()
  for (const root of [...roots, work]) if (root) rmSync(root, { recursive: true, force: true })
})

test('a snapshot goes from bob to carol; hostile files change nothing; imported messages stay unverified', async () => {
  // bob's cache: alice's three messages and bob's own paid join announcement.
  bob.send('recall all')
  await bob.waitFor('[VN] Loaded 4 message(s).', { timeoutMs: 60000 })

  // A link planted at the path is replaced, never written through.
  const file = path.join(work, 'out', 'lobby.json')
  const victim = path.join(work, 'victim.txt')
  writeFileSync(victim, 'keep me')
  mkdirSync(path.dirname(file))
  symlinkSync(victim, file)
  bob.send(`export_channel "${file}"`)
  await bob.waitFor('[VN] Cache looks thin (4 message(s)). File is still an unverified snapshot.')
  await bob.waitFor(`[VN] Exported 4 unverified message(s) to ${file}`)
  assert.equal(readFileSync(victim, 'utf8'), 'keep me')
  assert.ok(lstatSync(file).isFile())
  const text = readFileSync(file, 'utf8')
  const doc = JSON.parse(text)
  assert.deepEqual(doc.msg.map(m => m.id).slice(0, 3), history)
  assert.equal(doc.msg[3].tx, 'I have joined this channel.')
  assert.equal(doc.unverified, true)

  // A file name with double quotes is written as named, in the one pair of
  // quotes VelkoNode puts around a picked path: the existing file picked is
  // replaced, and a file whose name lacks the quotes is left alone.
  const quoted = path.join(work, 'a"b.vnch')
  const unquoted = path.join(work, 'ab.vnch')
  writeFileSync(quoted, 'old snapshot')
  writeFileSync(unquoted, 'keep me too')
  bob.send(`export_channel "${quoted}"`)
  await bob.waitFor(`[VN] Exported 4 unverified message(s) to ${quoted}`)
  assert.deepEqual(JSON.parse(readFileSync(quoted, 'utf8')).msg.map(m => m.id), doc.msg.map(m => m.id))
  assert.equal(readFileSync(unquoted, 'utf8'), 'keep me too')

  const cacheFile = recallCacheFile(roots[1])
  const cacheBefore = existsSync(cacheFile) ? readFileSync(cacheFile, 'utf8') : null
  const hostile = [
    ['truncated.json', text.slice(0, Math.floor(text.length / 2)), '[VN] Not a VelkoNode channel snapshot.'],
    ['v2.json', JSON.stringify({ ...doc, v: 2 }), '[VN] Not a VelkoNode channel snapshot.'],
    ['msgobject.json', JSON.stringify({ ...doc, msg: {} }), '[VN] Not a VelkoNode channel snapshot.'],
    ['other.json', JSON.stringify({ ...doc, channel: 'Dev' }), '[VN] Snapshot is for "Dev", not this channel.']
  ]
  for (const [name, content, answer] of hostile) {
    writeFileSync(path.join(work, name), content)
    carol.send(`import_channel "${path.join(work, name)}"`)
    await carol.waitFor(answer)
  }
  const huge = path.join(work, 'huge.json')
  writeFileSync(huge, '')
  truncateSync(huge, SNAPSHOT_MAX_BYTES + 1)
  carol.send(`import_channel ${huge}`)
  await carol.waitFor('[VN] Snapshot file is missing or too large.')
  carol.send(`import_channel "${work}"`)
  await carol.waitFor('[VN] Could not read snapshot file.')
  assert.equal(existsSync(cacheFile) ? readFileSync(cacheFile, 'utf8') : null, cacheBefore)

  const paidBefore = await paidCount()
  carol.send(`import_channel "${file}"`)
  await carol.waitFor('[VN] Imported 4 unverified message(s) (0 already cached, 0 skipped). Catch-up added 0.', { timeoutMs: 60000 })
  await carol.waitFor('[VN] Use Channel Recall to view.')
  const mark = carol.mark()
  carol.send('recall all')
  await carol.waitFor('[VN] Loaded 4 message(s).', { timeoutMs: 60000 })
  await carol.waitFor(l => l.startsWith(`[VN-MSG]${SEP}${doc.msg[3].id}${SEP}`))
  assert.deepEqual(msgTexts(carol, mark),
    ['[unverified] first', '[unverified] second', '[unverified] third', '[unverified] I have joined this channel.'])
  assert.equal(await paidCount(), paidBefore, 'an import pays nothing')

  // Quotes inside and at either end of a file name are read as named.
  for (const name of ['my"snap.vnch', '"lead.vnch', 'trail"']) {
    const named = path.join(work, name)
    writeFileSync(named, text)
    carol.send(`import_channel "${named}"`)
    await carol.waitFor('[VN] Imported 0 unverified message(s) (4 already cached, 0 skipped). Catch-up added 0.', { timeoutMs: 60000 })
  }

  // Unusable elements are left out and counted; the file is still a snapshot.
  const unusable = path.join(work, 'unusable.json')
  const other = { ...doc.msg[0], id: 'b'.repeat(64), loc: 'dev' }
  const whisper = { ...doc.msg[0], id: 'c'.repeat(64), ty: 'whisper' }
  writeFileSync(unusable, JSON.stringify({ ...doc, count: 3, msg: [other, whisper, { id: 5 }] }))
  carol.send(`import_channel "${unusable}"`)
  await carol.waitFor('[VN] Imported 0 unverified message(s) (0 already cached, 3 skipped). Catch-up added 0.', { timeoutMs: 60000 })
})

test('an export past what a snapshot file holds keeps the newest messages, and another node imports it', async () => {
  // Two snapshot files of another user's messages, each within the file
  // bound, older than everything bob cached. Their 1,024 texts at the
  // received-text bound are 64 MiB alone: once bob merged both files, his
  // cache of the channel is past what one file holds.
  const perFile = 512
  const text = i => `${i} `.padEnd(RECEIVED_TEXT_MAX, 'x')
  const made = Array.from({ length: 2 * perFile }, (_, i) => ({
    id: createHash('sha256').update(`big snapshot ${i}`).digest('hex'),
    ty: 'message',
    tx: text(i),
    who: 'alice',
    h: 'alice',
    loc: CHANNEL,
    ts: T0 - 10000 + i
  }))
  const files = [0, 1].map(part => path.join(work, `big-${part}.json`))
  files.forEach((file, part) => {
    const msg = made.slice(part * perFile, (part + 1) * perFile)
    writeFileSync(file, JSON.stringify({ channel: CHANNEL, kind: 'velkonode-channel-snapshot', msg, v: 1 }))
    assert.ok(statSync(file).size <= SNAPSHOT_MAX_BYTES)
  })
  for (const file of files) {
    bob.send(`import_channel "${file}"`)
    await bob.waitFor(`[VN] Imported ${perFile} unverified message(s) (0 already cached, 0 skipped). Catch-up added 0.`, { timeoutMs: 60000 })
  }

  // bob's cache: the four of the first snapshot and the imported ones.
  const cached = 4 + made.length
  const exported = path.join(work, 'big-export.json')
  bob.send(`export_channel "${exported}"`)
  const { line } = await bob.waitFor(l => l.startsWith('[VN] Exported '), { timeoutMs: 60000 })
  const kept = Number(line.match(/^\[VN\] Exported (\d+) unverified message\(s\) to /)?.[1])
  assert.equal(line, `[VN] Exported ${kept} unverified message(s) to ${exported}`)
  assert.ok(statSync(exported).size <= SNAPSHOT_MAX_BYTES, 'the file is within what an import reads')
  const leftOut = cached - kept
  assert.ok(leftOut > 0 && kept > 4, line)
  await bob.waitFor(`[VN] Left out the ${leftOut} oldest message(s): a snapshot file holds at most 64 MiB.`)
  // The oldest ones are left out: the file holds the newest imported ones
  // and the four newer messages, oldest first.
  const doc = JSON.parse(readFileSync(exported, 'utf8'))
  assert.equal(doc.count, kept)
  assert.deepEqual(doc.msg.slice(0, kept - 4).map(m => m.id), made.slice(leftOut).map(m => m.id))
  assert.deepEqual(doc.msg.slice(kept - 4).map(m => m.tx),
    ['first', 'second', 'third', 'I have joined this channel.'])

  // carol, who has the four newer ones cached, imports the file: the newest
  // imported message is in her cache, the oldest is not.
  carol.send(`import_channel "${exported}"`)
  await carol.waitFor(`[VN] Imported ${kept - 4} unverified message(s) (4 already cached, 0 skipped). Catch-up added 0.`, { timeoutMs: 60000 })
  const carolCache = readFileSync(recallCacheFile(roots[1]), 'utf8')
  assert.ok(carolCache.includes(made.at(-1).id))
  assert.ok(!carolCache.includes(made[0].id))
  for (const file of [...files, exported]) rmSync(file)
})

// The message key from the recipient's wrap, then the text it encrypts.
function openReport (record, encryptionKey) {
  const key = Buffer.from(ECIES.electrumDecrypt(Utils.toArray(record.wrap_to, 'hex'), encryptionKey))
  const data = Buffer.from(record.pmessage1, 'hex')
  const decipher = createDecipheriv('aes-256-cbc', key, data.subarray(0, 16))
  return Buffer.concat([decipher.update(data.subarray(16)), decipher.final()]).toString('utf8')
}

test('a report is paid, readable only with the recipient\'s key, and signed by the sender', async () => {
  bob.send('auto pay off')
  await bob.waitFor(`[VN-AUTOPAY]${SEP}off`)
  bob.send('send report with auto pay off')
  await bob.waitFor(`[VN-REPORT]${SEP}fail${SEP}auto pay`)
  bob.send('auto pay on')
  await bob.waitFor(`[VN-AUTOPAY]${SEP}on`)
  bob.send('send report \t\x1e ')
  await bob.waitFor(`[VN-REPORT]${SEP}fail${SEP}empty`)
  bob.send(`send report ${'x'.repeat(2001)}`)
  await bob.waitFor(`[VN-REPORT]${SEP}fail${SEP}too long`)

  bob.send('send report  first line\x1esecond line\x1e ')
  const { line: ok } = await bob.waitFor(l => l.startsWith(`[VN-REPORT]${SEP}`), { timeoutMs: 60000 })
  const [, verdict, txid] = ok.split(SEP)
  assert.equal(verdict, 'ok', ok)
  await bob.waitFor(`[VN-SPEND]${SEP}1001`)

  const tx = await fake.control.tx(txid)
  const fee = tx.outputs.find(o => o.address === '1Fto9aG2C8GSZDnreKdb1feZyHAL4WtNEc')
  assert.equal(fee?.satoshis, 1000)
  const record = JSON.parse(tx.outputs.find(o => o.opReturn !== null).opReturn[0])
  assert.equal(record.type, 'report')
  assert.equal(record.to_handle, recipient.handle)
  assert.equal(record.channel, CHANNEL)
  assert.equal(openReport(record, recipient.encryption), 'first line\nsecond line')
  assert.throws(() => openReport(record, testUser('alice').encryption))

  const raw = Buffer.from(record.sig, 'base64')
  const sig = new Signature(new BigNumber(raw.subarray(0, 32).toString('hex'), 16), new BigNumber(raw.subarray(32).toString('hex'), 16))
  assert.equal(record.pubkey, walletKeys(WALLET_WORDS).identityPub)
  assert.ok(BSM.verify(Utils.toArray(signingPreimage(record), 'utf8'), sig, PublicKey.fromString(record.pubkey)))

  // In a channel whose name was typed in another encoding (not UTF-8) the
  // report's record cannot be written as it was signed: the report is
  // refused with its fail line, unpaid.
  bob.send('join channel')
  bob.child.stdin.write(Buffer.from('caf\xe9\n', 'latin1'))
  await bob.waitFor(l => l.startsWith('Joining channel: caf'), { timeoutMs: 30000 })
  // The arrival message seals the channel's name: it goes out as ever.
  await bob.waitFor(ownArrival, { timeoutMs: 30000 })
  const before = await paidCount()
  const mark = bob.mark()
  bob.send('send report in another encoding')
  const { line: refused } = await bob.waitFor(l => l.startsWith(`[VN-REPORT]${SEP}`), { timeoutMs: 60000 })
  assert.deepEqual(refused.split(SEP).slice(1), ['fail', 'not utf-8'], refused)
  assert.equal(await paidCount(), before)
  assert.ok(!bob.lines.slice(mark).some(l => l.startsWith(`[VN-SPEND]${SEP}1001`)))
  bob.send('auto pay off')
  await bob.waitFor(`[VN-AUTOPAY]${SEP}off`)
})

// A subject with a published identity key and ordinals address, and the
// people around it: an issuing operator (desk), a signer without a role
// (rogue) and an architect (arch).
async function identityWorld (alias) {
  const domain = fake.settings.operator.paymail_domain
  const watch = fake.settings.addresses.identity_watch
  const subject = testUser(alias)
  const holderKey = testUser(`${alias} ordinals`).identity
  const holder = holderKey.toAddress()
  await fake.control.paymail('operator-name', { alias, pubkey: subject.identityPub, ordAddress: holder })
  const people = {}
  for (const [handle, role] of [['desk', 'operator'], ['rogue', null], ['arch', 'architect']]) {
    people[handle] = testUser(handle)
    await fake.control.setPki(handle, people[handle].identityPub)
    if (role) await fake.control.paymail('role', { pubkey: people[handle].identityPub, role })
  }
  await fake.control.paymail('architects', { pubkeys: [people.arch.identityPub] })
  const record = (kind, fields, issuer = people.desk, extra = {}) =>
    certificate({ kind, fields, subject: subject.identityPub, subjectHandle: alias, issuer, domain, ...extra })
  const issue = (kind, fields, issuer, extra) =>
    inscribeCertificate(fake.control, { record: record(kind, fields, issuer, extra), holder, watch })
  return { domain, watch, subject, holderKey, holder, people, record, issue }
}

test('identity: only the valid, unrevoked, held certificate of a known issuer counts', async () => {
  const { domain, watch, subject, holderKey, people, issue } = await identityWorld('alice')
  const age = await issue('id_age', { dob_sub: '2000', dob_arc: 'x', dob_age: '18+' })
  const revoked = await issue('id_addr', { cty_sub: 'here', cty_arc: 'there' })
  await revokeCertificate(fake.control, { certTxid: revoked.txid, kind: 'id_addr', subject: subject.identityPub, architect: people.arch, domain, watch })
  const spent = await issue('id_photo', {})
  await spendCertificate(fake.control, { cert: spent, holderKey, to: testUser('thief').identity.toAddress() })
  await issue('id_bank', { bank: 'acct' }, people.rogue)
  await issue('id_paypal', { email: 'a@b.test' }, people.desk, { badSeal: true })
  // Signed records may name the signer's key "publicKey"; such records are
  // judged by that key like any other: a revocation from a signer who is no
  // architect and a certificate from an issuer without an issuing role
  // change nothing, and the lookup still answers.
  await revokeCertificate(fake.control, { certTxid: age.txid, kind: 'id_age', subject: subject.identityPub, architect: people.rogue, domain, watch, keyName: 'publicKey' })
  await issue('id_bank', { bank: 'other' }, people.rogue, { keyName: 'publicKey' })
  await fake.control.confirm()

  carol.send('nid @alice')
  await carol.waitFor(`[VN-NID]${SEP}alice${SEP}1${SEP}0${SEP}0${SEP}0${SEP}0`, { timeoutMs: 60000 })
  carol.send('nid a/b')
  await carol.waitFor(`[VN-NID-ERR]${SEP}a/b`)

  await fake.control.failNext('operator.pki', 429)
  carol.send('nid alice')
  await carol.waitFor(`[VN-NID-ERR]${SEP}alice`, { timeoutMs: 30000 })

  // A slow profile service: the lookup gives up after its time-out while the
  // node goes on answering other commands.
  await fake.control.failNext('operator.profile', { delayMs: 15000 })
  const mark = carol.mark()
  carol.send('nid alice')
  carol.send('nid 1BoatSLRHtKNngkdXEeobR76b53LETtpyT')
  await carol.waitFor(`[VN-NID]${SEP}1BoatSLRHtKNngkdXEeobR76b53LETtpyT${SEP}0${SEP}0${SEP}0${SEP}0${SEP}0`)
  assert.ok(!carol.lines.slice(mark).some(l => l.startsWith(`[VN-NID-ERR]${SEP}alice`)))
  await carol.waitFor(`[VN-NID-ERR]${SEP}alice`, { timeoutMs: 30000 })
})

test('identity: a copy of a revoked certificate stays revoked; a re-issue counts', async () => {
  const { domain, watch, subject, holderKey, holder, people, record } = await identityWorld('erin')
  const lookup = async expected => {
    carol.send('nid erin')
    const { line } = await carol.waitFor(l => l.startsWith(`[VN-NID]${SEP}erin${SEP}`) || l === `[VN-NID-ERR]${SEP}erin`, { timeoutMs: 60000 })
    assert.equal(line, ['[VN-NID]', 'erin', ...expected].join(SEP))
  }
  const address = record('id_addr', { cty_sub: 'here', cty_arc: 'there' })
  const first = await inscribeCertificate(fake.control, { record: address, holder, watch })
  const revokedAt = Math.floor(Date.now() / 1000) + 1
  await revokeCertificate(fake.control, { certTxid: first.txid, kind: 'id_addr', subject: subject.identityPub, architect: people.arch, domain, watch, ts: revokedAt })
  await fake.control.confirm()
  await lookup(['0', '0', '0', '0', '0'])

  // The holder gives the revoked coin away and pays the same signed text into
  // new transactions that the watch witnesses, in either carrier: each copy
  // is the revoked certificate.
  await spendCertificate(fake.control, { cert: first, holderKey, to: testUser('thief').identity.toAddress() })
  await writeCertificate(fake.control, { record: address, holder, watch })
  await fake.control.confirm()
  await lookup(['0', '0', '0', '0', '0'])
  await inscribeCertificate(fake.control, { record: address, holder, watch })
  await fake.control.confirm()
  await lookup(['0', '0', '0', '0', '0'])

  // A certificate issued again after the revocation is a new one and counts.
  const reissued = record('id_addr', { cty_sub: 'here', cty_arc: 'there' }, people.desk, { ts: revokedAt + 1 })
  await inscribeCertificate(fake.control, { record: reissued, holder, watch })
  await fake.control.confirm()
  await lookup(['0', '1', '0', '0', '0'])
})

test('identity: a listed certificate coin whose amount does not read leaves the lookup undecided', async () => {
  const { holder, issue } = await identityWorld('frank')
  await issue('id_age', { dob_sub: '1990', dob_arc: 'y', dob_age: '18+' })
  await fake.control.confirm()
  const lookup = async () => {
    carol.send('nid frank')
    const { line } = await carol.waitFor(l => l.startsWith(`[VN-NID]${SEP}frank${SEP}`) || l === `[VN-NID-ERR]${SEP}frank`, { timeoutMs: 60000 })
    return line
  }
  assert.equal(await lookup(), ['[VN-NID]', 'frank', '1', '0', '0', '0', '0'].join(SEP))
  // The index's entry for the certificate's coin with its amount null: the
  // coin may be the certificate's, so the lookup cannot answer "not held".
  await fake.control.mutate({ route: 'ordinals.txos', path: `/ordinals/api/txos/address/${holder}/unspent`, op: 'set', member: [0, 'satoshis'], value: null })
  try {
    assert.equal(await lookup(), `[VN-NID-ERR]${SEP}frank`)
  } finally {
    await fake.control.clearMutations()
  }
})
