// The inspector Stream Deck shows under a VAREK key: it lets the user pick
// the one code that key acts with, and stores it in the key's settings.
'use strict';

(() => {
  // The codes each key offers, with the label the user sees. A key's plugin
  // side falls back to `fallback` whenever the setting is not a usable string,
  // so the page must show that same fallback in those cases.
  const SETTING_BY_ACTION = Object.freeze({
    'com.varek.cad.unit-status': {
      key: 'status',
      label: 'Status',
      fallback: 'available',
      choices: [
        ['available', 'AVAILABLE'],
        ['busy', 'BUSY'],
        ['out_of_service', 'OUT OF SERVICE'],
        ['en_route', 'EN ROUTE'],
        ['on_scene', 'ON SCENE'],
        ['transporting', 'TRANSPORTING'],
        ['at_destination', 'AT DESTINATION'],
      ],
    },
    'com.varek.cad.unit-activity': {
      key: 'activity',
      label: 'Activity',
      fallback: 'busy',
      choices: [
        ['busy', 'BUSY'],
        ['clear', 'CLEAR ACTIVITY'],
      ],
      // Each CAD defines its own activities, so no fixed list can be complete.
      acceptsTypedCode: true,
    },
    'com.varek.cad.assignment-progress': {
      key: 'status',
      label: 'Status',
      fallback: 'en_route',
      choices: [
        ['en_route', 'EN ROUTE'],
        ['on_scene', 'ON SCENE'],
        ['transporting', 'TRANSPORTING'],
        ['at_destination', 'AT DESTINATION'],
      ],
    },
    'com.varek.cad.open': {
      key: 'target',
      label: 'Screen',
      fallback: 'mdt',
      choices: [
        ['cad', 'CAD'],
        ['cad-dispatch', 'CAD DISPATCH'],
        ['cad-map', 'CAD MAP'],
        ['cad-records', 'CAD RECORDS'],
        ['cad-reports', 'CAD REPORTS'],
        ['cad-fireems', 'FIRE / EMS'],
        ['mdt', 'MDT'],
        ['dispatch', 'DISPATCH'],
        ['person', 'PERSON'],
        ['vehicle', 'VEHICLE'],
        ['firearm', 'FIREARM'],
        ['reports', 'REPORTS'],
        ['messages', 'MESSAGES'],
        ['call-log', 'CALL LOG'],
        ['call-history', 'CALL HISTORY'],
        ['status', 'UNIT STATUS'],
        ['map', 'MAP'],
        ['utilities', 'UTILITIES'],
      ],
    },
  });

  const OTHER_LABEL = 'Other\u2026';

  // The plugin treats a string made only of Unicode white space as unset;
  // String.prototype.trim disagrees on U+0085 and U+FEFF, hence the class.
  const BLANK = /^\p{White_Space}*$/u;

  function isPlainObject(value) {
    return typeof value === 'object' && value !== null && !Array.isArray(value);
  }

  function shownCode(setting, settings) {
    const value = settings[setting.key];
    return typeof value === 'string' && !BLANK.test(value) ? value : setting.fallback;
  }

  const page = {
    form: () => document.getElementById('setting-form'),
    label: () => document.getElementById('setting-label'),
    choice: () => document.getElementById('setting-choice'),
    typedRow: () => document.getElementById('typed-code-row'),
    typedCode: () => document.getElementById('typed-code'),
    typedHint: () => document.getElementById('typed-code-hint'),
    noSettings: () => document.getElementById('no-settings'),
    problem: () => document.getElementById('problem'),
  };

  function reportProblem(text, detail) {
    console.error(`VAREK inspector: ${text}`, detail ?? '');
    const problem = page.problem();
    problem.textContent = text;
    problem.hidden = false;
  }

  function clearProblem() {
    page.problem().hidden = true;
    page.problem().textContent = '';
  }

  // One inspector session: the key it belongs to and the settings last known
  // to be stored for that key.
  class Inspector {
    constructor(send, uuid, setting, settings) {
      this.send = send;
      this.uuid = uuid;
      this.setting = setting;
      this.settings = settings;
      this.otherOption = null;
    }

    render() {
      const { setting } = this;
      const choice = page.choice();
      const current = shownCode(setting, this.settings);
      page.label().textContent = setting.label;
      choice.replaceChildren();
      for (const [code, label] of setting.choices) {
        choice.append(new Option(label, code));
      }
      // A code this page does not know is still what the key uses; replacing
      // it with a listed one behind the user's back would change the key.
      if (!setting.choices.some(([code]) => code === current)) {
        choice.append(new Option(current, current));
      }
      this.otherOption = null;
      if (setting.acceptsTypedCode) {
        this.otherOption = new Option(OTHER_LABEL, '');
        choice.append(this.otherOption);
      }
      choice.value = current;
      this.showTypedCode(false);
      page.form().hidden = false;
    }

    showTypedCode(visible) {
      page.typedRow().hidden = !visible;
      page.typedHint().hidden = !visible;
      if (!visible) page.typedCode().value = '';
    }

    listen() {
      page.form().addEventListener('submit', (event) => event.preventDefault());
      page.choice().addEventListener('change', () => this.onChoice());
      page.typedCode().addEventListener('change', () => this.onTypedCode());
    }

    onChoice() {
      if (this.otherOption && this.otherOption.selected) {
        this.showTypedCode(true);
        page.typedCode().focus();
        return;
      }
      this.showTypedCode(false);
      this.save(page.choice().value);
    }

    onTypedCode() {
      const typed = page.typedCode().value;
      // A blank code would be read as unset: saving it would only look like
      // a change.
      if (BLANK.test(typed)) return;
      this.save(typed);
    }

    save(code) {
      this.settings = { ...this.settings, [this.setting.key]: code };
      this.send({ event: 'setSettings', context: this.uuid, payload: this.settings });
    }

    // Settings changed elsewhere (another inspector, the plugin): show them,
    // unless the message cannot be trusted, in which case what is known stays.
    onHostMessage(message) {
      if (message.event !== 'didReceiveSettings') return;
      const settings = message.payload?.settings;
      if (!isPlainObject(settings)) {
        reportProblem('Stream Deck sent settings this page cannot read; the key keeps its current setting.', message);
        return;
      }
      this.settings = settings;
      clearProblem();
      this.render();
    }
  }

  function parseActionInfo(text) {
    let info;
    try {
      info = JSON.parse(text);
    } catch (error) {
      return { error: `Stream Deck sent key details this page cannot read (${error.message}).` };
    }
    if (!isPlainObject(info) || typeof info.action !== 'string') {
      return { error: 'Stream Deck sent key details without the key\u2019s action.' };
    }
    const sent = info.payload?.settings;
    if (sent !== undefined && !isPlainObject(sent)) {
      return {
        action: info.action, settings: {},
        warning: 'Stream Deck sent this key\u2019s settings in a form this page cannot read; the default is shown.',
      };
    }
    return { action: info.action, settings: sent ?? {} };
  }

  function openHostSocket(port, onMessage) {
    const socket = new WebSocket(`ws://127.0.0.1:${port}`);
    const waiting = [];
    const send = (message) => {
      const text = JSON.stringify(message);
      if (socket.readyState === WebSocket.OPEN) socket.send(text);
      else waiting.push(text);
    };
    socket.addEventListener('open', () => {
      for (const text of waiting.splice(0)) socket.send(text);
    });
    socket.addEventListener('message', (event) => {
      let message = null;
      try {
        message = JSON.parse(event.data);
      } catch {
        // Not JSON at all: reported with any other unreadable message below.
      }
      if (!isPlainObject(message)) {
        reportProblem('Stream Deck sent a message this page cannot read; the key keeps its current setting.', event.data);
        return;
      }
      onMessage(message);
    });
    socket.addEventListener('error', () => {
      reportProblem('Lost the connection to Stream Deck; changes here are not saved.');
    });
    return send;
  }

  let connected = false;

  window.connectElgatoStreamDeckSocket = (inPort, inPropertyInspectorUUID, inRegisterEvent, inInfo, inActionInfo) => {
    if (connected) {
      console.warn('VAREK inspector: already connected; ignoring a second connection request.');
      return;
    }
    connected = true;
    const parsed = parseActionInfo(inActionInfo);
    let inspector = null;
    const send = openHostSocket(inPort, (message) => inspector?.onHostMessage(message));
    // Registration comes first, before anything else can be queued.
    send({ event: inRegisterEvent, uuid: inPropertyInspectorUUID });

    if (parsed.error) {
      reportProblem(parsed.error, inActionInfo);
      return;
    }
    const setting = Object.hasOwn(SETTING_BY_ACTION, parsed.action) ? SETTING_BY_ACTION[parsed.action] : null;
    if (!setting) {
      page.noSettings().hidden = false;
      return;
    }
    if (parsed.warning) reportProblem(parsed.warning, inActionInfo);
    inspector = new Inspector(send, inPropertyInspectorUUID, setting, parsed.settings);
    inspector.render();
    inspector.listen();
  };
})();
