// Waiting for a condition in the scenario tests: every wait has a time-out
// and names what it waited for when it runs out.
import { setTimeout as sleep } from 'node:timers/promises'

const STEP_TIMEOUT_MS = 20000
const POLL_MS = 100

// Polls `probe` until it gives a value other than null/undefined/false, or
// throws with `what` after the time-out. A probe that throws counts as "not yet".
export async function waitUntil (what, probe, timeoutMs = STEP_TIMEOUT_MS) {
  const end = Date.now() + timeoutMs
  let lastError = null
  while (Date.now() < end) {
    try {
      const value = await probe()
      if (value !== null && value !== undefined && value !== false) return value
    } catch (e) {
      lastError = e
    }
    await sleep(POLL_MS)
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`)
}
