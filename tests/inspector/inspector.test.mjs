// The property inspector page in headless Chromium, against a fake Stream
// Deck host: what it registers, shows and saves for each VAREK key.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { actionInfo, INSPECTOR_UUID, KEY_CONTEXT, launchBrowser, openInspector, REGISTER_EVENT }
  from './inspector_page.mjs';

const OTHER = 'Other\u2026';

// What each key must offer, code and label byte for byte, and what the
// plugin uses when the setting is unusable.
const KEYS = [
  {
    action: 'com.varek.cad.unit-status', key: 'status', label: 'Status', fallback: 'available',
    choices: [['available', 'AVAILABLE'], ['busy', 'BUSY'], ['out_of_service', 'OUT OF SERVICE'],
      ['en_route', 'EN ROUTE'], ['on_scene', 'ON SCENE'], ['transporting', 'TRANSPORTING'],
      ['at_destination', 'AT DESTINATION']],
    initial: 'busy', pick: 'AT DESTINATION',
  },
  {
    action: 'com.varek.cad.unit-activity', key: 'activity', label: 'Activity', fallback: 'busy',
    choices: [['busy', 'BUSY'], ['clear', 'CLEAR ACTIVITY']],
    acceptsTypedCode: true,
    initial: 'clear', pick: 'BUSY',
  },
  {
    action: 'com.varek.cad.assignment-progress', key: 'status', label: 'Status', fallback: 'en_route',
    choices: [['en_route', 'EN ROUTE'], ['on_scene', 'ON SCENE'], ['transporting', 'TRANSPORTING'],
      ['at_destination', 'AT DESTINATION']],
    initial: 'transporting', pick: 'ON SCENE',
  },
  {
    action: 'com.varek.cad.open', key: 'target', label: 'Screen', fallback: 'mdt',
    choices: [['cad', 'CAD'], ['cad-dispatch', 'CAD DISPATCH'], ['cad-map', 'CAD MAP'],
      ['cad-records', 'CAD RECORDS'], ['cad-reports', 'CAD REPORTS'], ['cad-fireems', 'FIRE / EMS'],
      ['mdt', 'MDT'], ['dispatch', 'DISPATCH'], ['person', 'PERSON'], ['vehicle', 'VEHICLE'],
      ['firearm', 'FIREARM'], ['reports', 'REPORTS'], ['messages', 'MESSAGES'],
      ['call-log', 'CALL LOG'], ['call-history', 'CALL HISTORY'], ['status', 'UNIT STATUS'],
      ['map', 'MAP'], ['utilities', 'UTILITIES']],
    initial: 'cad-fireems', pick: 'CALL HISTORY',
  },
];
const keyFor = (action) => KEYS.find((k) => k.action === action);
const UNIT_STATUS = keyFor('com.varek.cad.unit-status');
const UNIT_ACTIVITY = keyFor('com.varek.cad.unit-activity');

// Members a key's settings may carry besides the one this page edits; a save
// must hand them back untouched.
const NEIGHBOURS = { label: 'Engine 7', refreshSeconds: 5, nested: { keep: [1, 'two', null] } };

const REGISTRATION = { event: REGISTER_EVENT, uuid: INSPECTOR_UUID };
const setSettings = (payload) => ({ event: 'setSettings', context: INSPECTOR_UUID, payload });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Runs `body` against a fresh page; whatever it did, the page must not have
// thrown or reached for the network.
async function withInspector(details, body) {
  const session = await openInspector(browser, details);
  try {
    assert.deepEqual(await session.host.message(0), REGISTRATION);
    await body(session);
  } finally {
    await session.close();
  }
  assert.deepEqual(session.pageErrors, [], 'uncaught errors in the page');
  assert.deepEqual(session.remoteRequests, [], 'the page fetched from outside the bundle');
}

const field = (page, key) => page.getByLabel(key.label, { exact: true });

async function shown(page, key) {
  return field(page, key).evaluate((select) => ({
    code: select.value,
    label: select.selectedOptions[0]?.text,
    options: [...select.options].map((o) => [o.value, o.text]),
  }));
}

// Polls the page until `check` passes or the deadline is reached; used to
// wait for the page to handle a message, never to measure it.
async function eventually(check) {
  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// An option's text as the browser reports it: ASCII white space collapsed
// and stripped at the ends, everything else kept.
const displayed = (text) => text.replace(/[\t\n\f\r ]+/g, ' ').replace(/^ | $/g, '');

function offered(key, extra = []) {
  return [...key.choices, ...extra, ...(key.acceptsTypedCode ? [['', OTHER]] : [])];
}

describe('each key', () => {
  for (const key of KEYS) {
    test(`${key.action}: offers its codes, shows the setting, and saves a pick changing only "${key.key}"`, async () => {
      const settings = { ...NEIGHBOURS, [key.key]: key.initial };
      await withInspector(actionInfo(key.action, settings), async ({ page, host }) => {
        const before = await shown(page, key);
        assert.deepEqual(before.options, offered(key));
        assert.equal(before.code, key.initial);

        await field(page, key).selectOption({ label: key.pick });
        const code = key.choices.find(([, label]) => label === key.pick)[0];
        assert.deepEqual(await host.message(1), setSettings({ ...settings, [key.key]: code }));
      });
    });
  }
});

describe('the default is shown when the setting is unusable', () => {
  const unusable = [
    ['no settings member', undefined],
    ['empty settings', {}],
    ['null', { x: null }],
    ['a number', { x: 42 }],
    ['an array', { x: ['busy'] }],
    ['an empty string', { x: '' }],
    ['ASCII blanks', { x: ' \t\r\n' }],
    ['Unicode blanks the plugin also skips', { x: '\u0085\u00a0\u3000' }],
  ];
  // Every shape on one key; on the others, enough to show each falls back to
  // its own default.
  const cases = KEYS.flatMap((key) => unusable
    .filter(([what]) => key === UNIT_STATUS || what === 'no settings member' || what === 'ASCII blanks')
    .map(([what, shape]) => [key, what, shape]));
  for (const [key, what, shape] of cases) {
    test(`${key.action}: ${what}`, async () => {
      const settings = shape && Object.fromEntries(Object.entries(shape).map(([, v]) => [key.key, v]));
      await withInspector(actionInfo(key.action, settings), async ({ page }) => {
        const now = await shown(page, key);
        assert.equal(now.code, key.fallback);
        assert.deepEqual(now.options, offered(key), 'only the listed codes are offered');
      });
    });
  }
});

describe('a code the page does not list stays the selected choice', () => {
  const cases = [
    [UNIT_STATUS, 'meal_break'],
    [UNIT_STATUS, '\ufeffbusy'],  // not blank to the plugin, so not the default
    [UNIT_STATUS, ' busy '],      // the plugin keeps the spaces: not "busy"
    [UNIT_ACTIVITY, 'Traffic Stop'],
    [keyFor('com.varek.cad.assignment-progress'), 'staged'],
    [keyFor('com.varek.cad.open'), 'cad-admin'],
  ];
  for (const [key, code] of cases) {
    test(`${key.action}: ${JSON.stringify(code)}`, async () => {
      const settings = { ...NEIGHBOURS, [key.key]: code };
      await withInspector(actionInfo(key.action, settings), async ({ page, host }) => {
        const now = await shown(page, key);
        assert.deepEqual([now.code, now.label], [code, displayed(code)]);
        assert.deepEqual(now.options, offered(key, [[code, displayed(code)]]));

        // Picking a listed code replaces it, the rest staying as they were.
        await field(page, key).selectOption({ label: key.pick });
        const picked = key.choices.find(([, label]) => label === key.pick)[0];
        assert.deepEqual(await host.message(1), setSettings({ ...settings, [key.key]: picked }));
      });
    });
  }
});

describe('settings changed elsewhere', () => {
  const fromHost = (settings) => ({
    event: 'didReceiveSettings', action: UNIT_STATUS.action, context: KEY_CONTEXT, device: 'device-9c1e',
    payload: { settings, coordinates: { column: 0, row: 0 } },
  });

  test('are shown, and a later save builds on them', async () => {
    await withInspector(actionInfo(UNIT_STATUS.action, { status: 'busy', old: true }), async ({ page, host }) => {
      const steps = [
        [{ status: 'on_scene', fresh: 1 }, 'on_scene'],
        [{ status: 'lunch', fresh: 2 }, 'lunch'],
        [{ status: '  ', fresh: 3 }, 'available'],
      ];
      for (const [settings, expected] of steps) {
        await host.send(fromHost(settings));
        await eventually(async () => assert.equal((await shown(page, UNIT_STATUS)).code, expected));
      }
      await field(page, UNIT_STATUS).selectOption({ label: 'EN ROUTE' });
      assert.deepEqual(await host.message(1), setSettings({ status: 'en_route', fresh: 3 }));
    });
  });

  const malformed = [
    ['text that is not JSON', '{"event":"didReceiveSettings",'],
    ['JSON that is not an object', '["didReceiveSettings"]'],
    ['no settings in the payload', JSON.stringify(fromHost(undefined))],
    ['settings that are not an object', JSON.stringify(fromHost('en_route'))],
  ];
  for (const [what, text] of malformed) {
    test(`that cannot be read (${what}) show an error and keep the settings`, async () => {
      const settings = { ...NEIGHBOURS, status: 'on_scene' };
      await withInspector(actionInfo(UNIT_STATUS.action, settings), async ({ page, host }) => {
        await host.send(text);
        await page.getByRole('alert').waitFor({ state: 'visible', timeout: 15000 });
        assert.match(await page.getByRole('alert').textContent(), /cannot read/);
        assert.equal((await shown(page, UNIT_STATUS)).code, 'on_scene');

        await field(page, UNIT_STATUS).selectOption({ label: 'TRANSPORTING' });
        assert.deepEqual(await host.message(1), setSettings({ ...settings, status: 'transporting' }));
      });
    });
  }
});

test('an activity code typed under "Other…" is saved as typed; a blank one is not saved', async () => {
  const settings = { ...NEIGHBOURS, activity: 'busy' };
  await withInspector(actionInfo(UNIT_ACTIVITY.action, settings), async ({ page, host }) => {
    const typed = page.getByLabel('Code', { exact: true });
    assert.equal(await typed.isVisible(), false, 'the code field waits for "Other…"');
    await field(page, UNIT_ACTIVITY).selectOption({ label: OTHER });
    await typed.waitFor({ state: 'visible', timeout: 15000 });

    await typed.fill(' \u3000');
    await typed.press('Enter');
    await typed.fill('Traffic Stop 10-38');
    await typed.press('Enter');
    // Message 1 being the typed code shows that neither choosing "Other…"
    // nor the blank entry sent anything.
    assert.deepEqual(await host.message(1), setSettings({ ...settings, activity: 'Traffic Stop 10-38' }));
  });
});

describe('a key without a setting', () => {
  for (const action of ['com.varek.cad.emergency', 'com.example.unrelated']) {
    test(`${action}: shows a note and sends nothing after registering`, async () => {
      const session = await openInspector(browser, actionInfo(action, { status: 'busy' }));
      try {
        assert.deepEqual(await session.host.message(0), REGISTRATION);
        assert.equal(await session.page.getByText('This key has no settings.').isVisible(), true);
        assert.equal(await session.page.locator('select, input').filter({ visible: true }).count(), 0);
        await session.page.close();
        await session.host.disconnected();
        assert.deepEqual(session.host.messages, [REGISTRATION]);
      } finally {
        await session.host.close();
      }
      assert.deepEqual(session.pageErrors, []);
    });
  }
});

describe('key details that cannot be read', () => {
  const cases = [
    ['not JSON', '{"action":'],
    ['not an object', '"com.varek.cad.unit-status"'],
    ['no action', JSON.stringify({ context: KEY_CONTEXT, payload: { settings: {} } })],
  ];
  for (const [what, details] of cases) {
    test(`${what}: show an error, still register, offer nothing to save`, async () => {
      await withInspector(details, async ({ page }) => {
        await page.getByRole('alert').waitFor({ state: 'visible', timeout: 15000 });
        assert.match(await page.getByRole('alert').textContent(), /key details/);
        assert.equal(await page.locator('select, input').filter({ visible: true }).count(), 0);
      });
    });
  }
});
