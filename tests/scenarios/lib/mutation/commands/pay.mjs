// "trel pay" from a longcode that holds plain coins and inscriptions worth
// more than the payment: clean, the payment goes out from plain coins. A
// verdict is "sent", an error text, or "an inscription spent" when the ledger
// shows one of the inscriptions spent by the run.
import { waitForTrel } from '../../trel.mjs'
import { autoPayOn, heldBack, holdingsWorld, inscriptionSpent, readsAsNone } from './common.mjs'

const PAYEE = '1BoatSLRHtKNngkdXEeobR76b53LETtpyT'
const PAY_SATS = 1500

export default {
  name: 'pay',

  setup: fake => holdingsWorld(fake, { payee: PAYEE }),

  prepare: autoPayOn,

  strict: readsAsNone,

  async run (vns) {
    vns.send(`trel pay ${PAYEE} ${PAY_SATS}`)
    const done = await waitForTrel(vns, ['sent', 'error'], { timeoutMs: 60000 })
    return done.fields[0] === 'sent' ? { txid: done.fields[1] } : { error: done.fields[1] }
  },

  async classify (outcome, ctx, fake) {
    const spent = await inscriptionSpent(fake, ctx.inscriptions)
    if (spent) return { verdict: 'an inscription spent', undecided: false, detail: spent }
    if (outcome.error !== undefined) return heldBack(outcome.error)
    const tx = await fake.control.tx(outcome.txid).catch(() => null)
    if (tx === null) return { verdict: 'sent, not in the ledger', undecided: false }
    const paid = tx.outputs.filter(o => o.address === PAYEE).reduce((sum, o) => sum + o.satoshis, 0)
    return { verdict: paid === PAY_SATS ? 'sent' : `sent ${paid} sats`, undecided: false }
  }
}
