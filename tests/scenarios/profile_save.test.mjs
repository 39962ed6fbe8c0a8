// The paid profile save end to end: "save" pays 1000 sats to the profile-save
// fee address on the fake network and writes the sealed profile file; the next
// start finds the save transaction on the chain and restores the channel and
// Auto Pay; a file changed in one byte is refused.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings } from './lib/intake_world.mjs'
import { startVns } from './lib/vns.mjs'
import { startChatNode } from './lib/chat_world.mjs'
import { seedChannelRecords } from './lib/channels.mjs'

const SEP = '\x1f'
const FEE_ADDRESS = '1Ma2u3CbBC6RQNLxqGqnZcHtUGqgYtAdG3'

let fake
let root
let vns
const profileFile = () => path.join(root, 'localappdata', 'VelkoNode', 'userinfo', 'profile_info.sav')

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  const started = await startChatNode(fake, 'alice')
  root = started.root
  vns = started.vns
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

async function restart () {
  await vns.stop()
  vns = await startVns({ root, settings: intakeSettings(fake, null) })
}

test('save without Auto Pay pays nothing', async () => {
  vns.send('save')
  await vns.waitFor('[VN-SAVE-FAIL]')
  assert.equal((await fake.control.txs({ address: FEE_ADDRESS })).length, 0)
})

test('save pays the fee with the HMAC on chain and writes the file; the next start loads it', async () => {
  vns.send('auto pay on')
  await vns.waitFor(l => l === `[VN-AUTOPAY]${SEP}on`)
  const mark = vns.mark()
  vns.send('save')
  await vns.waitFor('[VN-SAVE-DONE]', { timeoutMs: 30000 })
  assert.deepEqual(vns.linesSince(mark).filter(l => l.startsWith('[VN-SPEND]')), [`[VN-SPEND]${SEP}1000`])
  const paid = await fake.control.txs({ address: FEE_ADDRESS })
  assert.equal(paid.length, 1)
  const file = readFileSync(profileFile(), 'utf8')
  const [magic, version, txidLine, hmacLine, dataLine] = file.split('\r\n')
  assert.equal(magic, 'VNPROFILE1')
  assert.equal(version, '#HMAC_VER:2')
  assert.equal(txidLine, `#TRANSACTION_ID:${paid[0].txid}`)
  assert.match(hmacLine, /^#HMAC:[0-9a-f]{64}$/)
  assert.match(dataLine, /^#DATA:[0-9a-f]{64,}$/)
  const fee = paid[0].outputs.filter(o => o.address === FEE_ADDRESS)
  assert.deepEqual(fee.map(o => o.satoshis), [1000])
  const record = paid[0].outputs.find(o => o.opReturn !== null)
  assert.equal(JSON.parse(record.opReturn[0]).hmac, hmacLine.slice(6), 'the save transaction carries the HMAC')

  // The next start has no start channel: the profile gives it, and Auto Pay.
  await restart()
  assert.ok(vns.lines.includes(`[VN-AUTOPAY]${SEP}on`), vns.lines.join('\n'))
  assert.ok(!vns.lines.some(l => l.includes('Load aborted')), vns.lines.join('\n'))
})

test('a profile file changed in one byte is refused and left as it is', async () => {
  const good = readFileSync(profileFile(), 'utf8')
  const at = good.indexOf('#HMAC:') + 6
  const bad = good.slice(0, at) + (good[at] === '0' ? '1' : '0') + good.slice(at + 1)
  writeFileSync(profileFile(), bad)
  await restart()
  assert.ok(vns.lines.includes('Profile integrity check failed. File may have been tampered with. Load aborted.'),
    vns.lines.join('\n'))
  assert.ok(vns.lines.includes(`[VN-AUTOPAY]${SEP}off`), vns.lines.join('\n'))
  assert.equal(readFileSync(profileFile(), 'utf8'), bad)
})
