#!/usr/bin/env node
// Gives a fresh fake network its first channel-governance records, for trying
// VNS against it by hand: one signed record at each of the admin, ban, join,
// leave and channel-lock addresses, about a channel nobody uses, mined. A
// "join channel" reads those listings and, on a chain where one of them was
// never used, answers "Try again in a moment."; on the real network they
// have long held records.
//   node tests/support/seed_channels.mjs <control URL>
import { seedChannelRecords } from '../scenarios/lib/channels.mjs'
import { controlClient } from '../scenarios/lib/fakenet.mjs'
import { buildSettings, protocolAddresses } from '../fakenet/lib/settings.mjs'

const [controlUrl, ...extra] = process.argv.slice(2)
if (!controlUrl || extra.length > 0) {
  process.stderr.write('usage: seed_channels.mjs <control URL>\n')
  process.exit(2)
}
// The fake's protocol addresses are fixed, so the settings' addresses can be
// rebuilt here without its endpoints.
const settings = buildSettings('', '', protocolAddresses())
await seedChannelRecords({ settings, control: controlClient(controlUrl.replace(/\/$/, '')) })
process.stdout.write('seeded\n')
