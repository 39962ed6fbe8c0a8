// The world of VelkoNode's end-to-end test, run by the test as a child: the
// fake network, a funded wallet for the GUI's own VNS (its program root and
// settings file are printed for the test to start VelkoNode with), and a second
// user's VNS sitting in the same channel.
//
// It prints one JSON line when ready, then answers one JSON line for each
// request line it reads on standard input:
//   msg <text>     waits until the second VNS shows a message with that text
//   tx <txid>      the network's record of a transaction, with its outputs
// It stops everything when its standard input closes.
import { rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import readline from 'node:readline'
import { startFakenet } from '../../scenarios/lib/fakenet.mjs'
import { intakeSettings, rootWithWallet } from '../../scenarios/lib/intake_world.mjs'
import { PEOPLE, startChatNode, walletKeys } from '../../scenarios/lib/chat_world.mjs'
import { seedChannelRecords } from '../../scenarios/lib/channels.mjs'

const SEP = '\x1f'
const GUI_USER = 'alice'
const OTHER_USER = 'bob'

const fake = await startFakenet()
const roots = []
let other = null

async function stopAll () {
  await other?.stop()
  await fake.stop()
  for (const root of roots) rmSync(root, { recursive: true, force: true })
}

async function answer (line) {
  const space = line.indexOf(' ')
  const verb = space < 0 ? line : line.slice(0, space)
  const arg = space < 0 ? '' : line.slice(space + 1)
  if (verb === 'msg') {
    const seen = await other.waitFor(l => l.startsWith('[VN-MSG]') && l.endsWith(`${SEP}${arg}`), { timeoutMs: 60000 })
    return { fields: seen.fields }
  }
  if (verb === 'tx') return { tx: await fake.control.tx(arg) }
  throw new Error(`unknown request: ${line}`)
}

try {
  await seedChannelRecords(fake)
  const { words, channel } = PEOPLE[GUI_USER]
  const keys = walletKeys(words)
  await fake.control.setPki(GUI_USER, keys.identityPub)
  await fake.control.fund(keys.address, 100000, { confirm: true })
  const root = rootWithWallet(GUI_USER, words)
  roots.push(root)
  const settingsFile = path.join(root, 'settings.json')
  // The GUI's VNS gets a paymail host port of its own, as every scenario node does.
  writeFileSync(settingsFile, JSON.stringify({ local_paymail: { port: 0 }, ...intakeSettings(fake, null) }))

  const started = await startChatNode(fake, OTHER_USER)
  other = started.vns
  roots.push(started.root)

  process.stdout.write(JSON.stringify({
    root,
    settings_file: settingsFile,
    channel,
    handle: GUI_USER,
    channel_address: fake.settings.protocol_addresses.parlo.current
  }) + '\n')
} catch (e) {
  process.stdout.write(JSON.stringify({ error: String(e?.stack ?? e) }) + '\n')
  await stopAll()
  process.exit(1)
}

const input = readline.createInterface({ input: process.stdin })
input.on('line', line => {
  answer(line.trim()).then(
    result => process.stdout.write(JSON.stringify({ ok: true, ...result }) + '\n'),
    e => process.stdout.write(JSON.stringify({ ok: false, error: String(e?.message ?? e) }) + '\n'))
})
input.on('close', () => { stopAll().then(() => process.exit(0)) })
