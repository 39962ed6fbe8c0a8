// The world of the message-intake scenarios: the fake network with other
// users' identity keys in its PKI, and a VNS whose wallet belongs to "bob"
// and which joins a channel, so that other users' records can reach it.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { autoPayOff, joinChannel, seedChannelRecords } from './channels.mjs'
import { startFakenet } from './fakenet.mjs'
import { testUser, walletEncryptionPub } from './chat_records.mjs'
import { startVns } from './vns.mjs'

export const OWN_HANDLE = 'bob'
// A valid BIP39 phrase; only the keys it gives matter here.
export const WALLET_WORDS =
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about'
export const CHANNEL = 'lobby'
const SEP = '\x1f'

// A program root whose data folder holds one registered plain HD wallet
// (VNS seals it on its first load) with the paymail alias of the own handle;
// another handle and words may be given.
export function rootWithWallet (handle = OWN_HANDLE, words = WALLET_WORDS) {
  const root = mkdtempSync(path.join(tmpdir(), 'vns-intake-'))
  const data = path.join(root, 'localappdata', 'VelkoNode')
  mkdirSync(path.join(data, 'wallets', 'w1'), { recursive: true, mode: 0o700 })
  writeFileSync(path.join(data, 'wallets.json'),
    JSON.stringify({ active: 'w1', wallets: [{ id: 'w1', name: handle }] }, null, 2))
  writeFileSync(path.join(data, 'wallets', 'w1', 'wallet.json'),
    JSON.stringify({ mnemonic: words, paymail: handle, recv: [0, 0, 0, 0, 0, 0], show: 0, version: 2 }, null, 2),
    { mode: 0o600 })
  return root
}

// The fake's settings with the watchers' poll interval (null: the built-in 2 s).
export function intakeSettings (fake, pollMs) {
  return pollMs === null ? fake.settings : { ...fake.settings, chain_feed: { watch_poll_ms: pollMs } }
}

// Starts the fake (other users registered in its PKI) and VNS as bob, who
// joins the channel. `users` names the other users; `beforeVns(fake, users)` runs
// before VNS starts; `vnsOptions` go to VNS.
export async function startIntakeWorld ({ users = ['alice', 'carol'], pollMs = 200, beforeVns = null, vnsOptions = {} } = {}) {
  const fake = await startFakenet()
  const people = Object.fromEntries(users.map(h => [h, testUser(h)]))
  const root = rootWithWallet()
  let vns = null
  let earlier = null
  try {
    for (const user of Object.values(people)) await fake.control.setPki(user.handle, user.identityPub)
    await seedChannelRecords(fake)
    earlier = beforeVns ? await beforeVns(fake, people) : null
    vns = await startVns({ ...vnsOptions, root, settings: intakeSettings(fake, pollMs) })
    await joinChannel(vns, CHANNEL)
    await autoPayOff(vns)
  } catch (e) {
    await vns?.stop()
    await fake.stop()
    rmSync(root, { recursive: true, force: true })
    throw e
  }
  return {
    fake,
    vns,
    root,
    users: people,
    earlier,
    ownEncPub: walletEncryptionPub(WALLET_WORDS),
    addresses: {
      parlo: fake.settings.protocol_addresses.parlo.current,
      dm: fake.settings.protocol_addresses.dm.current
    },
    paymailDomain: fake.settings.operator.paymail_domain,
    async stop () {
      await vns.stop()
      await fake.stop()
      rmSync(root, { recursive: true, force: true })
    }
  }
}

// The "[VN-MSG]" lines VNS printed so far for a txid, as field lists.
export function msgLinesFor (vns, txid) {
  return vns.lines.filter(l => l.startsWith(`[VN-MSG]${SEP}${txid}`)).map(l => l.split(SEP).slice(1))
}

// Waits until each of the node's two watchers (the channel address and the
// direct-message address) has made at least `n` more polls of its address,
// so that whatever was listed before has been judged. Each address is
// counted on its own: under load one watcher can come round several times
// while the other waits for its turn.
export async function afterPolls (fake, n, { timeoutMs = 20000 } = {}) {
  const watched = ['parlo', 'dm'].map(role => `/address/${fake.settings.protocol_addresses[role].current}/unspent`)
  const polls = async () => {
    const paths = Object.entries(await fake.control.pathCounts())
    return watched.map(end => paths.reduce((sum, [path, count]) => sum + (path.endsWith(end) ? count : 0), 0))
  }
  const start = await polls()
  const until = Date.now() + timeoutMs
  while (!(await polls()).every((count, i) => count >= start[i] + n)) {
    if (Date.now() > until) throw new Error(`the watchers made fewer than ${n} polls in ${timeoutMs} ms`)
    await new Promise(resolve => setTimeout(resolve, 50))
  }
}
