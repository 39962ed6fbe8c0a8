// The wallets of the chat-sending scenarios: one HD wallet per user, in a
// program root of its own, with the keys test tooling needs to fund it and to
// speak for it.
import { rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { autoPayOff, joinChannel, seedChannelRecords } from './channels.mjs'
import { startFakenet } from './fakenet.mjs'
import { intakeSettings, rootWithWallet } from './intake_world.mjs'
import { startVns } from './vns.mjs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { HD, Mnemonic } = require('@bsv/sdk')

// Standard BIP39 phrases: each node its own wallet.
export const PEOPLE = {
  alice: { words: 'legal winner thank year wave sausage worth useful legal winner thank yellow', channel: 'lobby' },
  bob: { words: 'letter advice cage absurd amount doctor acoustic avoid letter advice cage above', channel: 'lobby' },
  carol: { words: 'zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong', channel: 'dev' }
}

export function walletKeys (words) {
  const root = HD.fromSeed(Mnemonic.fromString(words).toSeed(''))
  const identity = root.derive("m/44'/236'/100'/0/0").privKey
  return {
    identity,
    identityPub: identity.toPublicKey().toString(),
    address: root.derive("m/44'/236'/1'/0/0").privKey.toPublicKey().toAddress()
  }
}

// Registers the user's identity key in the fake's PKI, funds the wallet and
// starts its VNS with the built-in poll interval, in no channel. Gives
// { vns, root }; the caller stops the VNS and removes the root.
export async function startWalletNode (fake, handle, sats = 100000) {
  const { words } = PEOPLE[handle]
  const keys = walletKeys(words)
  await fake.control.setPki(handle, keys.identityPub)
  await fake.control.fund(keys.address, sats, { confirm: true })
  const root = rootWithWallet(handle, words)
  const vns = await startVns({ root, settings: intakeSettings(fake, null) })
  return { vns, root }
}

// startWalletNode, then joins the user's channel with channel lookup on (so
// the join record publishes the user's encryption key) and turns Auto Pay off
// again. The fake must hold the records of seedChannelRecords.
export async function startChatNode (fake, handle, sats = 100000) {
  const { vns, root } = await startWalletNode(fake, handle, sats)
  try {
    await joinChannel(vns, PEOPLE[handle].channel, { lookup: true })
    await autoPayOff(vns)
  } catch (e) {
    await vns.stop()
    rmSync(root, { recursive: true, force: true })
    throw e
  }
  return { vns, root }
}

// A fake network with the channel seed records and one node per handle,
// started by `start` (startChatNode or startWalletNode). Gives { fake, nodes,
// stop }; stop ends the nodes and the fake and removes the roots.
export async function startChatWorld (handles, start = startChatNode) {
  const fake = await startFakenet()
  const nodes = {}
  const roots = []
  const stop = async () => {
    for (const vns of Object.values(nodes)) await vns.stop()
    await fake.stop()
    for (const root of roots) rmSync(root, { recursive: true, force: true })
  }
  try {
    await seedChannelRecords(fake)
    for (const handle of handles) {
      const { vns, root } = await start(fake, handle)
      roots.push(root)
      nodes[handle] = vns
    }
  } catch (e) {
    await stop()
    throw e
  }
  return { fake, nodes, stop }
}
