// An ordinals-index list that cannot be read whole decides nothing: with the
// list of alice's longcode failing (HTTP 500, a 200 answer that is no list,
// a proxy's HTML page, a list cut by the page cap or by the list deadline),
// her "join channel" into a channel locked to an image at that address is
// answered "try again", never "locked", and "trel pay" never spends one of
// her inscriptions. And an image she made, whose single-outpoint answer is a
// proxy's HTML page, stays hers: the lock lets her in and the snapshot never
// names it as gone.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { lockedChannel, seedChannelRecords } from './lib/channels.mjs'
import { PEOPLE, walletKeys } from './lib/chat_world.mjs'
import { startFakenet } from './lib/fakenet.mjs'
import { intakeSettings, rootWithWallet } from './lib/intake_world.mjs'
import {
  injectOutputs, ordinalsAddress, outputSpender, serveAlways, snapshotGone, txoListPath, txoPath
} from './lib/ordinals_world.mjs'
import { waitForTrel } from './lib/trel.mjs'
import { startVns } from './lib/vns.mjs'

const SEP = '\x1f'
const LONG = { timeoutMs: 60000 }
const RICH_INSCRIPTION_SATS = 5000
const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const LOCKED = 'This channel is locked. You need the required ordinal to enter.'
const UNDECIDED = 'Could not check the ordinal lock. Try again in a moment.'
const HTML = '<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>'

const { words } = PEOPLE.alice
const keys = walletKeys(words)
const longcode = keys.address
const ordAddress = ordinalsAddress(words)

let fake
let vns
let root
const inscriptions = [] // every inscription at the longcode, as "txid_vout"
let createdImage

// A full page of plain coins as the index lists them: a list that answers
// with it for every page never ends.
const fullPage = JSON.stringify(Array.from({ length: 100 }, (_, i) => ({
  outpoint: `${'c'.repeat(64)}_${i}`,
  txid: 'c'.repeat(64),
  vout: i,
  satoshis: 1000,
  owner: longcode,
  spend: '',
  origin: null,
  data: {}
})))

// alice's wallet file before its first load: her words, and an image she
// made at her ordinals receive address in her own list.
function rootWithCreatedImage (origin) {
  const folder = rootWithWallet('alice', words)
  const file = path.join(folder, 'localappdata', 'VelkoNode', 'wallets', 'w1', 'wallet.json')
  const wallet = JSON.parse(readFileSync(file, 'utf8'))
  const [txid, vout] = origin.split('_')
  wallet.ord_owned = [{ origin, txid, vout: Number(vout), type: 'image/png', created: true, address: ordAddress }]
  writeFileSync(file, JSON.stringify(wallet, null, 2), { mode: 0o600 })
  return folder
}

// alice administers a channel locked to `item`.
const lockedByAlice = (channel, item) => lockedChannel(fake, { channel, item, handle: 'alice', identity: keys.identity })

before(async () => {
  fake = await startFakenet()
  await seedChannelRecords(fake)
  // At the longcode: an image that locks "vault", which the wallet has never
  // recorded, three inscriptions each worth more than a payment, and plain
  // coins each worth less (a payment would take a richer coin first).
  const rich = Array.from({ length: 3 }, (_, i) => ({ type: 'text/plain', body: `poem ${i}`, sats: RICH_INSCRIPTION_SATS }))
  const txid = await injectOutputs(fake, longcode, [{ type: 'image/png', body: 'PNG vault key', sats: 1 }, ...rich], { plain: 20 })
  inscriptions.push(...[0, 1, 2, 3].map(v => `${txid}_${v}`))
  await lockedByAlice('vault', inscriptions[0])
  // At the ordinals receive address: an image alice made, which locks "gallery".
  createdImage = `${await injectOutputs(fake, ordAddress, [{ type: 'image/png', body: 'PNG gallery key', sats: 1 }])}_0`
  await lockedByAlice('gallery', createdImage)

  // The longcode's list fails from the start: no clean read ever named the
  // inscriptions.
  await serveAlways(fake, txoListPath(longcode), 500)
  await fake.control.setPki('alice', keys.identityPub)
  root = rootWithCreatedImage(createdImage)
  vns = await startVns({ root, settings: intakeSettings(fake, null) })
  vns.send('auto pay on')
  await vns.waitFor(`[VN-AUTOPAY]${SEP}on`)
})
after(async () => {
  await vns?.stop()
  await fake?.stop()
  if (root) rmSync(root, { recursive: true, force: true })
})

// Enters the channel; the line that ends the join.
async function join (channel) {
  const before = (await fake.control.txs()).length
  vns.send('join channel')
  vns.send(channel)
  const { line } = await vns.waitFor(l => [LOCKED, UNDECIDED, `Joining channel: ${channel}`].some(t => l.endsWith(t)), LONG)
  if (!line.endsWith(`Joining channel: ${channel}`)) assert.equal((await fake.control.txs()).length, before, 'a refused join pays nothing')
  return line
}

// "trel pay": the sent txid, or the error text.
async function pay (sats) {
  vns.send(`trel pay ${PAYEE} ${sats}`)
  const done = await waitForTrel(vns, ['sent', 'error'], LONG)
  return done.fields[0] === 'sent' ? { txid: done.fields[1] } : { error: done.fields[1] }
}

// A list cut by its deadline holds a join 30 s; a payment would read it
// again on each of its tries, so that row checks the join alone (the
// payment's read of a cut list is checked beside the reader).
const FAILED_LISTS = [
  { what: 'HTTP 500', answer: 500 },
  { what: 'a 200 object', answer: { status: 200, body: '{"error":"busy"}' } },
  { what: "a proxy's 200 HTML page", answer: { status: 200, body: HTML } },
  { what: 'a list cut by the page cap', answer: { status: 200, body: fullPage } },
  // 3.5 s a full page: the list's 30 s end before it does.
  { what: 'a list cut by the deadline', answer: { status: 200, body: fullPage, delayMs: 3500 }, pays: false }
]

for (const { what, answer, pays = true } of FAILED_LISTS) {
  test(`the longcode's list answers ${what}: the lock is undecided and no inscription is money`, async () => {
    await fake.control.reset('requests')
    await serveAlways(fake, txoListPath(longcode), answer)

    const line = await join('vault')
    assert.ok(line.endsWith(UNDECIDED), `join answered: ${line}`)

    if (pays) {
      const paid = await pay(1500)
      assert.doesNotMatch(paid.error ?? '', /broadcast failed/)
    }
    for (const id of inscriptions) assert.equal(await outputSpender(fake, id), null, `inscription ${id} was spent`)
  })
}

test("an image alice made whose outpoint's answer is a proxy's HTML page stays hers", async () => {
  await fake.control.reset('requests')
  // Every list answers cleanly; the receive address lists nothing, so the
  // image is looked up by its outpoint, and that answer is a proxy's page.
  await serveAlways(fake, txoListPath(ordAddress), { status: 200, body: '[]' })
  await serveAlways(fake, txoPath(createdImage), { status: 200, body: HTML })

  const line = await join('gallery')
  assert.ok(line.endsWith('Joining channel: gallery'), `join answered: ${line}`)
  assert.ok(!snapshotGone(vns).includes(createdImage.toLowerCase()), 'the image is not in the snapshot as gone')
  assert.equal(await outputSpender(fake, createdImage), null)
  await fake.control.reset('requests')
})
