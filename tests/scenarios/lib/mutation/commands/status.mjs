// "trel status" then "trel balance" over the longcode of the holdings world:
// clean, both show the plain coins' sats. A status may show "-" (the coins
// could not be read); any other number than the clean one, on either line, is
// a wrong balance.
import { waitForTrel } from '../../trel.mjs'
import { holdingsWorld, readsAsNone } from './common.mjs'

export default {
  name: 'status',

  setup: fake => holdingsWorld(fake),

  strict: readsAsNone,

  async run (vns) {
    vns.send('trel status')
    const status = await waitForTrel(vns, 'status', { timeoutMs: 60000 })
    vns.send('trel balance')
    const balance = await waitForTrel(vns, 'balance', { timeoutMs: 60000 })
    return { status: status.fields[2], balance: balance.fields[1] }
  },

  classify ({ status, balance }) {
    return { verdict: `status ${status}, balance ${balance}`, undecided: false, status, balance }
  },

  // "-" is the status's own "not known"; the balance line has no such form.
  judge (clean, got) {
    return (got.status === clean.status || got.status === '-') && got.balance === clean.balance
  }
}
