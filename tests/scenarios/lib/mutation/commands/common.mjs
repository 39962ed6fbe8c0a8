// What the command modules share: a program folder with the user's wallet
// loaded once (its copies start each run), settings with the watchers quiet,
// a stranger whose holdings give the binding mutations another address's
// answers, and the readings of an outcome.
import { createRequire } from 'node:module'
import { PEOPLE, walletKeys } from '../../chat_world.mjs'
import { rootWithWallet } from '../../intake_world.mjs'
import { injectOutputs, ordinalsAddress } from '../../ordinals_world.mjs'
import { startVns } from '../../vns.mjs'

const require = createRequire(new URL('../../../../fakenet/package.json', import.meta.url))
const { PrivateKey } = require('@bsv/sdk')

// The fake's settings with the watchers' polls far apart: a command's reads
// are its own, not a watcher's that happened to come round.
export function quietSettings (fake, extra = {}) {
  return { ...fake.settings, chain_feed: { watch_poll_ms: 600000 }, ...extra }
}

// The names of a wallet's own addresses, for the rows' labels.
export function walletNames (words) {
  const keys = walletKeys(words)
  return { longcode: keys.address, identityAddress: keys.identity.toPublicKey().toAddress(), ordAddress: ordinalsAddress(words) }
}

// A program folder whose wallet VNS has loaded (and sealed) once; `edit(root)`
// may change the wallet file before that first load.
export async function preparedRoot (handle, words, settings, edit = null) {
  const root = rootWithWallet(handle, words)
  edit?.(root)
  const vns = await startVns({ root, settings })
  await vns.stop()
  return root
}

// A stranger's address holding an inscription and a plain coin, mined: the
// other address, txid and lists of the binding mutations.
export async function strangerWorld (fake) {
  const address = PrivateKey.fromRandom().toAddress()
  const txid = await injectOutputs(fake, address, [{ type: 'text/plain', body: 'not yours', sats: 5000 }], { plain: 1 })
  return { address, txid }
}

// The first of the outpoints the ledger shows spent, or null.
export async function inscriptionSpent (fake, outpoints) {
  for (const id of outpoints) {
    const [txid, vout] = id.split('_')
    const out = (await fake.control.tx(txid)).outputs.find(o => o.vout === Number(vout))
    if (out.spentBy !== null) return id
  }
  return null
}

const UNDECIDED = /held back|try again|could not check|could not look up|could not retrieve/i

// An error text as a verdict: undecided when it holds back or asks to try
// again, else its first clause (numbers left out, they vary from run to run).
export function heldBack (text) {
  if (UNDECIDED.test(text)) return { verdict: 'held back', undecided: true, detail: text }
  const clause = text.replace(/^error:\s*/, '').split(/[.:]/)[0].replace(/\d+/g, 'n').trim()
  return { verdict: clause, undecided: false, detail: text }
}

// alice's longcode holds 1000 sats from the faucet, then two inscriptions
// (1 and 5000 sats), an output tagged with MAP data (3000 sats) and a plain
// coin of 1000 sats in one transaction; a stranger holds the like. Coins are offered larger first, so an inscription
// taken as money goes into a payment. Last, 700 sats from the faucet still
// unconfirmed: the longcode's unconfirmed history then names a transaction,
// whose answers the wallet reads for spends of its coins. `named` adds names
// for the row labels.
export async function holdingsWorld (fake, named = {}) {
  const { words } = PEOPLE.alice
  const keys = walletKeys(words)
  await fake.control.setPki('alice', keys.identityPub)
  await fake.control.fund(keys.address, 1000, { confirm: true })
  const txid = await injectOutputs(fake, keys.address, [
    { type: 'text/plain', body: 'small', sats: 1 },
    { type: 'text/plain', body: 'poem', sats: 5000 },
    { map: { app: 'vn', type: 'ord', name: 'tag' }, sats: 3000 }], { plain: 1, plainSats: 1000 })
  const other = await strangerWorld(fake)
  const pending = await fake.control.fund(keys.address, 700)
  const settings = quietSettings(fake)
  return {
    settings,
    root: await preparedRoot('alice', words, settings),
    longcode: keys.address,
    inscriptions: [0, 1, 2].map(vout => `${txid}_${vout}`),
    named: { ...walletNames(words), holdings: txid, pending: pending.txid, ...named },
    other
  }
}

// Rows whose answer still reads as the ordinals index documents it: an
// entry's origin, origin data, data, inscription or token data missing or
// null means "none". Such an entry holds back at most itself, so the command
// must reach its clean verdict.
const NONE_MEMBERS = /^\[\d+\]\.(origin|origin\.data|data|data\.insc|data\.bsv20)$/
export function readsAsNone (row) {
  return row.route === 'ordinals.txos' && NONE_MEMBERS.test(row.member) && ['delete', 'null'].includes(row.mutation)
}

// Payments go out without a question: every command that pays turns it on
// before it runs.
export async function autoPayOn (vns) {
  vns.send('auto pay on')
  await vns.waitFor('[VN-AUTOPAY]\x1fon')
}
