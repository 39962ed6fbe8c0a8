// What VelkoNode meets in the X-server scenarios: a private X server with its
// window manager, and the fake network with the channel records seeded and
// alice's wallet funded and known to the identity registry.
import { existsSync } from 'node:fs'
import path from 'node:path'
import { after, before } from 'node:test'
import { seedChannelRecords } from './channels.mjs'
import { PEOPLE, walletKeys } from './chat_world.mjs'
import { startFakenet } from './fakenet.mjs'
import { startXServer, toolsMissing } from './xserver.mjs'

const BIN_DIR = process.env.VN_BIN_DIR ?? ''
// The program under test, and where the screenshots go.
export const VELKONODE = path.join(BIN_DIR, 'VelkoNode')
export const SHOTS_DIR = path.resolve(BIN_DIR, '..', 'Testing', 'xserver-shots')

// Why the X-server scenarios cannot run here, or false.
export function guiSkipReason () {
  const missing = toolsMissing()
  return !existsSync(VELKONODE) ? `no VelkoNode in ${BIN_DIR}`
    : missing.length ? `missing ${missing.join(', ')}` : false
}

// Gives { x, fake, stop }; stop() ends the fake, then the X server.
export async function startGuiWorld () {
  const x = await startXServer()
  let fake = null
  try {
    fake = await startFakenet()
    await seedChannelRecords(fake)
    const keys = walletKeys(PEOPLE.alice.words)
    await fake.control.setPki('alice', keys.identityPub)
    await fake.control.fund(keys.address, 200000, { confirm: true })
  } catch (e) {
    await fake?.stop()
    await x.stop()
    throw e
  }
  return {
    x,
    fake,
    async stop () {
      await fake.stop()
      await x.stop()
    }
  }
}

// The same for the tests of one suite: started before them, stopped after
// them; its x and fake are there once the first test runs.
export function guiWorldForSuite () {
  const world = {}
  before(async () => { Object.assign(world, await startGuiWorld()) })
  after(() => world.stop?.())
  return world
}
