<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CDialogTitle</name>
    <message>
        <source>Max</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>还原</translation>
    </message>
</context>
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CTarnwick</name>
    <message>
        <source>DVR/NVR Quillon</source>
        <translation>DVR/NVR Quillon 工具</translation>
    </message>
    <message>
        <source>UpgradeLogo</source>
        <translation>升级Logo</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>set oemid</source>
        <translation>设置OEMID</translation>
    </message>
    <message>
        <source>Are you sure you want to exit?</source>
        <translation>确定要退出吗？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Program directory: %1</source>
        <translation>程序目录：%1</translation>
    </message>
    <message>
        <source>Program directory: %1 does not exist: settings, reports and records cannot be kept</source>
        <translation>程序目录：%1 不存在：无法保存设置、报告和记录</translation>
    </message>
</context>
<context>
    <name>CTarnwickClass</name>
    <message>
        <source>CTarnwick</source>
        <translation>CTarnwick</translation>
    </message>
</context>
<context>
    <name>CTitleBar</name>
    <message>
        <source>Min</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>ConfigImport</name>
    <message>
        <source>ImportConfigFailed: file larger than 128 KiB</source>
        <translation>导入配置失败：文件大于 128 KiB</translation>
    </message>
    <message>
        <source>ImportConfigSuccess</source>
        <translation>导入配置成功</translation>
    </message>
    <message>
        <source>ImportConfigFailed</source>
        <translation>导入配置失败</translation>
    </message>
    <message>
        <source>ImportConfigFailed: not a regular file</source>
        <translation>导入配置失败：不是普通文件</translation>
    </message>
</context>
<context>
    <name>DeviceTable</name>
    <message>
        <source>SelectAll</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>UnSelectAll</source>
        <translation>取消全选</translation>
    </message>
    <message>
        <source>Login Success</source>
        <translation>登录成功</translation>
    </message>
    <message>
        <source>NO.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>DevType</source>
        <translation>设备类型</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>CloudID</source>
        <translation>云 ID</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>BuildDate</source>
        <translation>编译日期</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Destribe</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Mac Address</source>
        <translation>MAC 地址</translation>
    </message>
    <message>
        <source>IPC</source>
        <translation>IPC</translation>
    </message>
    <message>
        <source>DVR</source>
        <translation>DVR</translation>
    </message>
    <message>
        <source>NVR</source>
        <translation>NVR</translation>
    </message>
    <message>
        <source>Search and Add wait until every device of the running job has ended, so that each result stays on its own device.</source>
        <translation>搜索和添加需等待当前任务的所有设备结束，以保证每个结果都留在对应的设备上。</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Address shared by %1 devices</source>
        <translation>%1 台设备共用此地址</translation>
    </message>
    <message>
        <source>Several devices answer at %1, and every login there reaches the first of them: the others cannot be worked on at this address. With ModifyIP=1 in the [UpgradeInfo] section of Config.ini each device gets an address of its own before its job.</source>
        <translation>多台设备在 %1 应答，登录该地址总是连到其中第一台：其他设备无法在此地址上操作。在 Config.ini 的 [UpgradeInfo] 段设置 ModifyIP=1，每台设备会在任务前获得自己的地址。</translation>
    </message>
    <message>
        <source>Export results…</source>
        <translation>导出结果…</translation>
    </message>
    <message>
        <source>Select failed</source>
        <translation>选择失败的设备</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>导出结果</translation>
    </message>
    <message>
        <source>CSV (*.csv);;JSON (*.json)</source>
        <translation>CSV 文件 (*.csv);;JSON 文件 (*.json)</translation>
    </message>
    <message>
        <source>The results could not be written: %1</source>
        <translation>无法写入结果：%1</translation>
    </message>
    <message>
        <source>Another device answered at this address</source>
        <translation>此地址上应答的是另一台设备</translation>
    </message>
</context>
<context>
    <name>FactoryRecords</name>
    <message>
        <source>not valid UTF-8 text</source>
        <translation>不是有效的 UTF-8 文本</translation>
    </message>
    <message>
        <source>fewer than six fields</source>
        <translation>少于六个字段</translation>
    </message>
    <message>
        <source>more than six fields</source>
        <translation>多于六个字段</translation>
    </message>
    <message>
        <source>a control character or line separator (two records joined, or a broken one)</source>
        <translation>含控制字符或行分隔符（两条记录连在一起，或记录已损坏）</translation>
    </message>
    <message>
        <source>truncated or not an entry</source>
        <translation>已截断或不是待定条目</translation>
    </message>
    <message>
        <source>names no daily record file</source>
        <translation>未指向每日记录文件</translation>
    </message>
    <message>
        <source>belongs to another device than its name</source>
        <translation>与其文件名所属的设备不符</translation>
    </message>
    <message>
        <source>%1 d %2 h</source>
        <translation>%1 天 %2 小时</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 小时 %2 分钟</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Unreadable pending record of device %1, %2 old (%3): kept as %4; drop it with quillonctl records drop %5 --reason TEXT</source>
        <translation>设备 %1 的待定记录无法读取，已存在 %2（%3）：保存为 %4；请用 quillonctl records drop %5 --reason 文本 丢弃</translation>
    </message>
    <message>
        <source>Unsettled pending record of device %1, %2 old: the device was written and its record waits for it; settle it with quillonctl records settle|drop %1 --reason TEXT</source>
        <translation>设备 %1 的待定记录未结清，已存在 %2：设备已写入，其记录仍在等待；请用 quillonctl records settle|drop %1 --reason 文本 处理</translation>
    </message>
    <message>
        <source>No pending record of %1</source>
        <translation>没有 %1 的待定记录</translation>
    </message>
    <message>
        <source>%1 pending records match %2: name one by its entry name</source>
        <translation>有 %1 条待定记录与 %2 相符：请用条目名称指定其中一条</translation>
    </message>
    <message>
        <source>The pending record %1 cannot be read, so it cannot be settled: drop it (its content goes into the settlement log)</source>
        <translation>待定记录 %1 无法读取，因此不能结清：请丢弃它（其内容会写入结清日志）</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Record of %1 appended to %2</source>
        <translation>%1 的记录已追加到 %2</translation>
    </message>
    <message>
        <source>Cannot remove %1</source>
        <translation>无法删除 %1</translation>
    </message>
    <message>
        <source>Pending record %1 dropped; its content is in %2</source>
        <translation>待定记录 %1 已丢弃；其内容在 %2 中</translation>
    </message>
</context>
<context>
    <name>IpChange</name>
    <message>
        <source>Need Reboot</source>
        <translation>需要重启</translation>
    </message>
    <message>
        <source>Set Ip Fail</source>
        <translation>设置 IP 失败</translation>
    </message>
    <message>
        <source>change IP failed</source>
        <translation>修改 IP 失败</translation>
    </message>
</context>
<context>
    <name>LineLog</name>
    <message>
        <source>line %1 is cut short (the last write did not end); read up to the line before it</source>
        <translation>第 %1 行不完整（最后一次写入未结束）；只读到它前面一行</translation>
    </message>
    <message>
        <source>line %1 is not an entry; left out</source>
        <translation>第 %1 行不是有效记录；已略过</translation>
    </message>
    <message>
        <source>The folder %1 cannot be made.</source>
        <translation>无法创建文件夹 %1。</translation>
    </message>
    <message>
        <source>Line mode is already running on this program folder (%1 is locked).</source>
        <translation>此程序文件夹已有产线模式在运行（%1 已被锁定）。</translation>
    </message>
    <message>
        <source>The line log %1 cannot be read: %2</source>
        <translation>无法读取产线日志 %1：%2</translation>
    </message>
    <message>
        <source>Line log %1: %2</source>
        <translation>产线日志 %1：%2</translation>
    </message>
    <message>
        <source>The line log %1 cannot be written: %2</source>
        <translation>无法写入产线日志 %1：%2</translation>
    </message>
    <message>
        <source>The line log is not open.</source>
        <translation>产线日志未打开。</translation>
    </message>
</context>
<context>
    <name>LineSwitch</name>
    <message>
        <source>Line mode starts once the running job has ended</source>
        <translation>正在进行的任务结束后才能开启产线模式</translation>
    </message>
    <message>
        <source>working</source>
        <translation>进行中</translation>
    </message>
    <message>
        <source>retrying</source>
        <translation>等待重试</translation>
    </message>
    <message>
        <source>done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Line mode</source>
        <translation>产线模式</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Done %1 · Failed %2 · Retrying %3 · Working %4 · On the line %5</source>
        <translation>完成 %1 · 失败 %2 · 等待重试 %3 · 进行中 %4 · 在线 %5</translation>
    </message>
    <message>
        <source>Searches every few seconds and upgrades every device that appears and is not yet done today</source>
        <translation>每隔几秒搜索一次，为每台出现且今天尚未完成的设备升级</translation>
    </message>
    <message>
        <source>Searches every few seconds and gives every recorder that appears and is not yet done today the logos</source>
        <translation>每隔几秒搜索一次，为每台出现且今天尚未完成的录像机更换Logo</translation>
    </message>
    <message>
        <source>Searches every few seconds and provisions every device that appears and is not yet done today</source>
        <translation>每隔几秒搜索一次，为每台出现且今天尚未完成的设备写入OEMID</translation>
    </message>
</context>
<context>
    <name>LoginDlg</name>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>User name and password may be at most %1 bytes long</source>
        <translation>用户名和密码最多 %1 个字节</translation>
    </message>
    <message>
        <source>The port must be a number from 0 to %1</source>
        <translation>端口必须是 0 到 %1 之间的数字</translation>
    </message>
    <message>
        <source>Enter the device&apos;s IP address as four numbers from 0 to 255, such as 192.168.1.10</source>
        <translation>请输入设备的 IP 地址：四个 0 到 255 的数字，例如 192.168.1.10</translation>
    </message>
</context>
<context>
    <name>LoginErrors</name>
    <message>
        <source>Network is error</source>
        <translation>网络错误</translation>
    </message>
    <message>
        <source>System is busying</source>
        <translation>系统繁忙</translation>
    </message>
    <message>
        <source>Login timeout</source>
        <translation>登录超时</translation>
    </message>
    <message>
        <source>Password is error</source>
        <translation>密码错误</translation>
    </message>
    <message>
        <source>The user is not existed</source>
        <translation>用户不存在</translation>
    </message>
    <message>
        <source>The user is locked</source>
        <translation>用户已被锁定</translation>
    </message>
    <message>
        <source>The user is in blacklist</source>
        <translation>用户在黑名单中</translation>
    </message>
    <message>
        <source>The user has logined.</source>
        <translation>用户已登录。</translation>
    </message>
    <message>
        <source>The user has logined</source>
        <translation>用户已登录</translation>
    </message>
    <message>
        <source>Cann&apos;t find the device.</source>
        <translation>找不到设备。</translation>
    </message>
    <message>
        <source>Cann&apos;t find the device</source>
        <translation>找不到设备</translation>
    </message>
    <message>
        <source>Unknow Error</source>
        <translation>未知错误</translation>
    </message>
</context>
<context>
    <name>LogoPackage</name>
    <message>
        <source>cannot create %1</source>
        <translation>无法创建 %1</translation>
    </message>
    <message>
        <source>no boot logo chosen</source>
        <translation>未选择开机 Logo</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>cannot add %1 to %2</source>
        <translation>无法将 %1 加入 %2</translation>
    </message>
    <message>
        <source>mksquashfs not found</source>
        <translation>找不到 mksquashfs</translation>
    </message>
    <message>
        <source>mksquashfs did not start</source>
        <translation>mksquashfs 未能启动</translation>
    </message>
    <message>
        <source>mksquashfs did not finish within 60 s</source>
        <translation>mksquashfs 未在 60 秒内完成</translation>
    </message>
    <message>
        <source>mksquashfs failed with exit code %1</source>
        <translation>mksquashfs 失败，退出码 %1</translation>
    </message>
    <message>
        <source>mksquashfs wrote no squashfs image</source>
        <translation>mksquashfs 未生成 squashfs 镜像</translation>
    </message>
    <message>
        <source>cannot set the time of %1</source>
        <translation>无法设置 %1 的时间</translation>
    </message>
    <message>
        <source>the image is %1 bytes and the logo area 0x%2..0x%3 holds %4</source>
        <translation>镜像为 %1 字节，而 Logo 区 0x%2..0x%3 只能容纳 %4 字节</translation>
    </message>
</context>
<context>
    <name>OemidSource</name>
    <message>
        <source>Table productinfo has %1 columns, 2 expected</source>
        <translation>productinfo 表有 %1 列，应为 2 列</translation>
    </message>
    <message>
        <source>OEMID in row %1 is longer than %2 bytes</source>
        <translation>第 %1 行的 OEMID 超过 %2 字节</translation>
    </message>
    <message>
        <source>The OEMID database %1 cannot be read: %2</source>
        <translation>无法读取 OEMID 数据库 %1：%2</translation>
    </message>
    <message>
        <source>OEMID in row %1 is not valid UTF-8 text</source>
        <translation>第 %1 行的 OEMID 不是有效的 UTF-8 文本</translation>
    </message>
</context>
<context>
    <name>RecordUpload</name>
    <message>
        <source>Cannot write %1: nothing was sent</source>
        <translation>无法写入 %1：未发送任何记录</translation>
    </message>
    <message>
        <source>%1 record lines break the record rule and are not sent; they are kept in %2:</source>
        <translation>%1 行记录不符合记录规则，未发送；已保存在 %2：</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>另有 %1 条</translation>
    </message>
    <message>
        <source>%1 record files could not be taken out of %2 and stay unsent: check that the folder is writable</source>
        <translation>%1 个记录文件无法从 %2 取出，仍未发送：请检查该文件夹是否可写</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>Queued %1 · Running %2 · Succeeded %3 · Failed %4 · %5</source>
        <translation>排队 %1 · 进行中 %2 · 成功 %3 · 失败 %4 · %5</translation>
    </message>
    <message>
        <source>Queued %1 · Running %2 · Succeeded %3 · Failed %4 · Cancelled %5 · %6</source>
        <translation>排队 %1 · 进行中 %2 · 成功 %3 · 失败 %4 · 已取消 %5 · %6</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>反选</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>setOEMID</source>
        <translation>设置OEMID</translation>
    </message>
    <message>
        <source>can repeat</source>
        <translation>允许重复</translation>
    </message>
    <message>
        <source>upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>ConfigFile</source>
        <translation>配置文件</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>升级</translation>
    </message>
    <message>
        <source>Skip current version</source>
        <translation>跳过当前版本</translation>
    </message>
    <message>
        <source>Devices already on the program&apos;s version are left as they are</source>
        <translation>已是该程序版本的设备保持不变</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Devices not yet flashing are cancelled; a device that flashes is waited for, never cut off</source>
        <translation>尚未开始烧写的设备将被取消；正在烧写的设备会等待其完成，绝不中断</translation>
    </message>
</context>
<context>
    <name>SetOEMID</name>
    <message>
        <source>SearchAndSet</source>
        <translation>搜索并设置</translation>
    </message>
    <message>
        <source>Set OEMID Success</source>
        <translation>设置OEMID成功</translation>
    </message>
    <message>
        <source>Reget DevOEMID Failed</source>
        <translation>重新获取设备OEMID失败</translation>
    </message>
    <message>
        <source>Set OEMID Incorrect</source>
        <translation>设置的OEMID不正确</translation>
    </message>
    <message>
        <source>Set OEMID Failed</source>
        <translation>设置OEMID失败</translation>
    </message>
    <message>
        <source>OEMID ERROR</source>
        <translation>OEMID错误</translation>
    </message>
    <message>
        <source>OEMID Repeat</source>
        <translation>OEMID重复</translation>
    </message>
    <message>
        <source>Creat logfile Failed</source>
        <translation>创建日志文件失败</translation>
    </message>
    <message>
        <source>set change H264 success</source>
        <translation>切换H264成功</translation>
    </message>
    <message>
        <source>set change H264 fail</source>
        <translation>切换H264失败</translation>
    </message>
    <message>
        <source>set IP success</source>
        <translation>设置IP成功</translation>
    </message>
    <message>
        <source>dev login failed</source>
        <translation>设备登录失败</translation>
    </message>
    <message>
        <source>No liscen file</source>
        <translation>没有授权文件</translation>
    </message>
    <message>
        <source>OEMID no value</source>
        <translation>OEMID没有值</translation>
    </message>
    <message>
        <source>the dir is empty</source>
        <translation>目录为空</translation>
    </message>
    <message>
        <source>uploadfile open failed</source>
        <translation>上传文件打开失败</translation>
    </message>
    <message>
        <source>net is failed</source>
        <translation>网络失败</translation>
    </message>
    <message>
        <source>upload error</source>
        <translation>上传错误</translation>
    </message>
    <message>
        <source>create upload successful file failed</source>
        <translation>创建上传成功文件失败</translation>
    </message>
    <message>
        <source>create upload unsuccessful file failed</source>
        <translation>创建上传失败文件失败</translation>
    </message>
    <message>
        <source>loaded</source>
        <translation>已上传</translation>
    </message>
    <message>
        <source>item</source>
        <translation>条</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>total</source>
        <translation>共</translation>
    </message>
    <message>
        <source>OEMID:</source>
        <translation>OEMID:</translation>
    </message>
    <message>
        <source>SetOEMID</source>
        <translation>设置OEMID</translation>
    </message>
    <message>
        <source>allowrepeat</source>
        <translation>允许重复</translation>
    </message>
    <message>
        <source>265X-&gt;264      </source>
        <translation>265X-&gt;264      </translation>
    </message>
    <message>
        <source>uploadsetedlog</source>
        <translation>上传设置日志</translation>
    </message>
    <message>
        <source>Please be careful</source>
        <translation>请谨慎操作</translation>
    </message>
    <message>
        <source>Please choose way</source>
        <translation>请选择操作方式</translation>
    </message>
    <message>
        <source>Create uploaddir failed</source>
        <translation>创建上传目录失败</translation>
    </message>
    <message>
        <source>Serial number holds a comma or control character: OEMID not written</source>
        <translation>序列号含有逗号或控制字符：未写入OEMID</translation>
    </message>
    <message>
        <source>MAC holds a comma or control character: OEMID not written</source>
        <translation>MAC地址含有逗号或控制字符：未写入OEMID</translation>
    </message>
    <message>
        <source>OEMID holds a comma or control character: not written</source>
        <translation>OEMID含有逗号或控制字符：未写入</translation>
    </message>
    <message>
        <source>No factory-record server is configured: set Host in section [Upload] of Config.ini</source>
        <translation>未配置工厂记录服务器：请在Config.ini的[Upload]节中设置Host</translation>
    </message>
    <message>
        <source>Another device answered at this address; OEMID not written</source>
        <translation>此地址上应答的是另一台设备；未写入OEMID</translation>
    </message>
    <message>
        <source>Devices not yet begun are cancelled; the device being written is finished, with its record</source>
        <translation>尚未开始的设备将被取消；正在写入的设备会完成写入并保存其记录</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
</context>
<context>
    <name>UpgradeLogoWidget</name>
    <message>
        <source>Login Success</source>
        <translation>登录成功</translation>
    </message>
    <message>
        <source>Invalid hardware</source>
        <translation>硬件不匹配</translation>
    </message>
    <message>
        <source>Upgrade Failed</source>
        <translation>升级失败</translation>
    </message>
    <message>
        <source>Start Upgrade</source>
        <translation>开始升级</translation>
    </message>
    <message>
        <source>Upgrade Success</source>
        <translation>升级成功</translation>
    </message>
    <message>
        <source>Upgrade Fail</source>
        <translation>升级失败</translation>
    </message>
    <message>
        <source>Upgrade Progress:</source>
        <translation>升级进度：</translation>
    </message>
    <message>
        <source>Send Progress:</source>
        <translation>发送进度：</translation>
    </message>
    <message>
        <source>No enough memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>Invaild upgrade packet</source>
        <translation>无效的升级包</translation>
    </message>
    <message>
        <source>Some part upgrade fail</source>
        <translation>部分升级失败</translation>
    </message>
    <message>
        <source>Invalid vendor</source>
        <translation>厂商不匹配</translation>
    </message>
    <message>
        <source>Invalid compalible</source>
        <translation>兼容性不匹配</translation>
    </message>
    <message>
        <source>Invalid version</source>
        <translation>版本不匹配</translation>
    </message>
    <message>
        <source>Invalid wifi drive</source>
        <translation>无线驱动不匹配</translation>
    </message>
    <message>
        <source>Unknow error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>Set OEMID Success</source>
        <translation>设置OEMID成功</translation>
    </message>
    <message>
        <source>Reget DevOEMID Failed</source>
        <translation>重新获取设备OEMID失败</translation>
    </message>
    <message>
        <source>Set OEMID Incorrect</source>
        <translation>设置的OEMID不正确</translation>
    </message>
    <message>
        <source>Set OEMID Failed</source>
        <translation>设置OEMID失败</translation>
    </message>
    <message>
        <source>Get Dev OEMID Error</source>
        <translation>获取设备OEMID错误</translation>
    </message>
    <message>
        <source>OEMID Repeat</source>
        <translation>OEMID重复</translation>
    </message>
    <message>
        <source>Creat logfile Failed</source>
        <translation>创建日志文件失败</translation>
    </message>
    <message>
        <source>No liscen file</source>
        <translation>没有授权文件</translation>
    </message>
    <message>
        <source>OEMID no value</source>
        <translation>OEMID没有值</translation>
    </message>
    <message>
        <source>the dir is empty</source>
        <translation>目录为空</translation>
    </message>
    <message>
        <source>uploadfile open failed</source>
        <translation>上传文件打开失败</translation>
    </message>
    <message>
        <source>net is failed</source>
        <translation>网络失败</translation>
    </message>
    <message>
        <source>upload error</source>
        <translation>上传错误</translation>
    </message>
    <message>
        <source>create upload successful file failed</source>
        <translation>创建上传成功文件失败</translation>
    </message>
    <message>
        <source>create upload unsuccessful file failed</source>
        <translation>创建上传失败文件失败</translation>
    </message>
    <message>
        <source>loaded</source>
        <translation>已上传</translation>
    </message>
    <message>
        <source>item</source>
        <translation>条</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>total</source>
        <translation>共</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>反选</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Please select logo first</source>
        <translation>请先选择Logo</translation>
    </message>
    <message>
        <source>Logo size cannot be greater than 120kb</source>
        <translation>Logo大小不能超过120kb</translation>
    </message>
    <message>
        <source>Boot logo is abnormal</source>
        <translation>开机Logo异常</translation>
    </message>
    <message>
        <source>Logo cannot be used,please check whether the picture meets the requirements </source>
        <translation>Logo无法使用，请检查图片是否符合要求 </translation>
    </message>
    <message>
        <source>Channel logo is abnormal</source>
        <translation>通道Logo异常</translation>
    </message>
    <message>
        <source>Shutdown logo is abnormal</source>
        <translation>关机Logo异常</translation>
    </message>
    <message>
        <source>Blind logo is abnormal</source>
        <translation>遮挡Logo异常</translation>
    </message>
    <message>
        <source>Logo meets requirements</source>
        <translation>Logo符合要求</translation>
    </message>
    <message>
        <source>Make Program Failed</source>
        <translation>制作升级程序失败</translation>
    </message>
    <message>
        <source>Another device answered at this address; not upgraded</source>
        <translation>此地址由另一台设备应答；未升级</translation>
    </message>
    <message>
        <source>Get applink information failed</source>
        <translation>获取应用链接信息失败</translation>
    </message>
    <message>
        <source>Device Password</source>
        <translation>设备密码</translation>
    </message>
    <message>
        <source>Steps:1.Search And Select NVR,Input Passward 2.Select Logo You Need 3.Input AppLink 4.Click Modify</source>
        <translation>步骤：1.搜索并选择NVR，输入密码 2.选择需要的Logo 3.输入应用链接 4.点击修改</translation>
    </message>
    <message>
        <source>Boot logo</source>
        <translation>开机Logo</translation>
    </message>
    <message>
        <source>Picture requirements(JPG)</source>
        <translation>图片要求(JPG)</translation>
    </message>
    <message>
        <source>a.Resolution:800*600</source>
        <translation>a.分辨率：800*600</translation>
    </message>
    <message>
        <source>b.File is no larger than 120KB without gradient JPG file</source>
        <translation>b.文件不大于120KB，无渐变的JPG文件</translation>
    </message>
    <message>
        <source>c.You can check the picture to confirm whether it meets the requirements</source>
        <translation>c.可以检测图片是否符合要求</translation>
    </message>
    <message>
        <source>d.You must select a boot logo before performing modification operations</source>
        <translation>d.执行修改操作前必须选择开机Logo</translation>
    </message>
    <message>
        <source>Check Logo</source>
        <translation>检测Logo</translation>
    </message>
    <message>
        <source>Channel background</source>
        <translation>通道背景</translation>
    </message>
    <message>
        <source>Picture requirements(GIF)</source>
        <translation>图片要求(GIF)</translation>
    </message>
    <message>
        <source>a.Recommended resolution(200*100)</source>
        <translation>a.建议分辨率(200*100)</translation>
    </message>
    <message>
        <source>b.Background color RGB (0,0,0)</source>
        <translation>b.背景颜色 RGB (0,0,0)</translation>
    </message>
    <message>
        <source>Shutdown logo</source>
        <translation>关机Logo</translation>
    </message>
    <message>
        <source>a.Recommended resolution(800*600)</source>
        <translation>a.建议分辨率(800*600)</translation>
    </message>
    <message>
        <source>b.No gradient</source>
        <translation>b.无渐变</translation>
    </message>
    <message>
        <source>c.Use boot logo when not exist</source>
        <translation>c.不存在时使用开机Logo</translation>
    </message>
    <message>
        <source>Blind logo</source>
        <translation>遮挡Logo</translation>
    </message>
    <message>
        <source>AppDownloadLink</source>
        <translation>应用下载链接</translation>
    </message>
    <message>
        <source>IOS App Link</source>
        <translation>iOS应用链接</translation>
    </message>
    <message>
        <source>Android App Link</source>
        <translation>安卓应用链接</translation>
    </message>
    <message>
        <source>a.If you want to modify, please enter the app link</source>
        <translation>a.如需修改，请输入应用链接</translation>
    </message>
    <message>
        <source>b.Only support device version after 20200113</source>
        <translation>b.仅支持20200113之后的设备版本</translation>
    </message>
    <message>
        <source>OEMID</source>
        <translation>OEMID设置</translation>
    </message>
    <message>
        <source>setOEMID</source>
        <translation>设置OEMID</translation>
    </message>
    <message>
        <source>AllowRepeat</source>
        <translation>允许重复</translation>
    </message>
    <message>
        <source>UploadLog</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>GetLogoPrograms</source>
        <translation>生成Logo升级包</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>Select Logo</source>
        <translation>选择Logo</translation>
    </message>
    <message>
        <source>Choose a file to open</source>
        <translation>选择要打开的文件</translation>
    </message>
    <message>
        <source>Logo(*.jpg)</source>
        <translation>Logo图片(*.jpg)</translation>
    </message>
    <message>
        <source>Logo(*.gif)</source>
        <translation>Logo图片(*.gif)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>App Link</source>
        <translation>应用链接</translation>
    </message>
    <message>
        <source>Select boot logo first</source>
        <translation>请先选择开机Logo</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Please Select a Device</source>
        <translation>请选择设备</translation>
    </message>
    <message>
        <source>Get Upgrade information failed</source>
        <translation>获取升级信息失败</translation>
    </message>
    <message>
        <source>Serial number holds a comma or control character: OEMID not written</source>
        <translation>序列号含有逗号或控制字符：未写入OEMID</translation>
    </message>
    <message>
        <source>MAC holds a comma or control character: OEMID not written</source>
        <translation>MAC地址含有逗号或控制字符：未写入OEMID</translation>
    </message>
    <message>
        <source>OEMID holds a comma or control character: not written</source>
        <translation>OEMID含有逗号或控制字符：未写入</translation>
    </message>
    <message>
        <source>No factory-record server is configured: set Host in section [Upload] of Config.ini</source>
        <translation>未配置工厂记录服务器：请在Config.ini的[Upload]节中设置Host</translation>
    </message>
    <message>
        <source>The last logo run has not ended yet; press again when every device has its result</source>
        <translation>上一次Logo任务尚未结束，请在每台设备都有结果后再按</translation>
    </message>
    <message>
        <source>The picture is cut off: the file ends before it does.</source>
        <translation>图片不完整：文件在图片结束之前就结束了。</translation>
    </message>
    <message>
        <source>The picture has more than %1 scans.</source>
        <translation>图片的扫描超过 %1 次。</translation>
    </message>
    <message>
        <source>The picture&apos;s scans take too much work to decode.</source>
        <translation>图片的扫描解码工作量过大。</translation>
    </message>
    <message>
        <source>No file manager could be opened. The logo programs are in %1</source>
        <translation>无法打开文件管理器。Logo 升级程序位于 %1</translation>
    </message>
    <message>
        <source>The clicked device is still being read; press again when its row shows the result</source>
        <translation>正在读取所点击的设备；请在该行显示结果后再按</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>Already on %1; skipped</source>
        <translation>已是 %1；已跳过</translation>
    </message>
    <message>
        <source>%1 (try %2 of %3 in %4 s)</source>
        <translation>%1（%4 秒后第 %2/%3 次尝试）</translation>
    </message>
    <message>
        <source>%1 (stopping: waiting for the flashing to end)</source>
        <translation>%1（正在停止：等待烧写结束）</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Devices not yet flashing are cancelled; a device that flashes is waited for, never cut off</source>
        <translation>尚未开始烧写的设备将被取消；正在烧写的设备会等待其完成，绝不中断</translation>
    </message>
    <message>
        <source>No program for hardware %1</source>
        <translation>没有适用于硬件 %1 的程序</translation>
    </message>
</context>
<context>
    <name>UpgradeWidget</name>
    <message>
        <source>Login Success</source>
        <translation>登录成功</translation>
    </message>
    <message>
        <source>Invalid hardware</source>
        <translation>硬件不匹配</translation>
    </message>
    <message>
        <source>Upgrade Failed</source>
        <translation>升级失败</translation>
    </message>
    <message>
        <source>Start Upgrade</source>
        <translation>开始升级</translation>
    </message>
    <message>
        <source>Upgrade Success</source>
        <translation>升级成功</translation>
    </message>
    <message>
        <source>Upgrade Fail</source>
        <translation>升级失败</translation>
    </message>
    <message>
        <source>Upgrade Progress:</source>
        <translation>升级进度：</translation>
    </message>
    <message>
        <source>Send Progress:</source>
        <translation>发送进度：</translation>
    </message>
    <message>
        <source>No enough memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>Invaild upgrade packet</source>
        <translation>无效的升级包</translation>
    </message>
    <message>
        <source>Some part upgrade fail</source>
        <translation>部分升级失败</translation>
    </message>
    <message>
        <source>Invalid vendor</source>
        <translation>厂商不匹配</translation>
    </message>
    <message>
        <source>Invalid compalible</source>
        <translation>兼容性不匹配</translation>
    </message>
    <message>
        <source>Invalid version</source>
        <translation>版本不匹配</translation>
    </message>
    <message>
        <source>Invalid wifi drive</source>
        <translation>无线驱动不匹配</translation>
    </message>
    <message>
        <source>Unknow error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>Set OEMID Success</source>
        <translation>设置OEMID成功</translation>
    </message>
    <message>
        <source>Reget DevOEMID Failed</source>
        <translation>重新获取设备OEMID失败</translation>
    </message>
    <message>
        <source>Set OEMID Incorrect</source>
        <translation>设置的OEMID不正确</translation>
    </message>
    <message>
        <source>Set OEMID Failed</source>
        <translation>设置OEMID失败</translation>
    </message>
    <message>
        <source>OEMID ERROR</source>
        <translation>OEMID错误</translation>
    </message>
    <message>
        <source>OEMID Repeat</source>
        <translation>OEMID重复</translation>
    </message>
    <message>
        <source>Creat logfile Failed</source>
        <translation>创建日志文件失败</translation>
    </message>
    <message>
        <source>No liscen file</source>
        <translation>没有授权文件</translation>
    </message>
    <message>
        <source>OEMID no value</source>
        <translation>OEMID没有值</translation>
    </message>
    <message>
        <source>the dir is empty</source>
        <translation>目录为空</translation>
    </message>
    <message>
        <source>uploadfile open failed</source>
        <translation>上传文件打开失败</translation>
    </message>
    <message>
        <source>net is failed</source>
        <translation>网络失败</translation>
    </message>
    <message>
        <source>upload error</source>
        <translation>上传错误</translation>
    </message>
    <message>
        <source>create upload successful file failed</source>
        <translation>创建上传成功文件失败</translation>
    </message>
    <message>
        <source>create upload unsuccessful file failed</source>
        <translation>创建上传失败文件失败</translation>
    </message>
    <message>
        <source>loaded</source>
        <translation>已上传</translation>
    </message>
    <message>
        <source>item</source>
        <translation>条</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>total</source>
        <translation>共</translation>
    </message>
    <message>
        <source>Choose a file to open</source>
        <translation>选择要打开的文件</translation>
    </message>
    <message>
        <source>Upgrade File(*.bin);;Files(*.*)</source>
        <translation>升级文件(*.bin);;所有文件(*.*)</translation>
    </message>
    <message>
        <source>Config File(*.cfg)</source>
        <translation>配置文件(*.cfg)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Please Select a Program</source>
        <translation>请选择升级程序</translation>
    </message>
    <message>
        <source>UnZip Program Fail</source>
        <translation>解压升级程序失败</translation>
    </message>
    <message>
        <source>Open InstallDesc Fail</source>
        <translation>打开 InstallDesc 失败</translation>
    </message>
    <message>
        <source>Please Select a Device</source>
        <translation>请选择设备</translation>
    </message>
    <message>
        <source>Prompt</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Another device answered at this address; not upgraded</source>
        <translation>此地址由另一台设备应答；未升级</translation>
    </message>
    <message>
        <source>The program file %1 does not exist</source>
        <translation>升级程序文件 %1 不存在</translation>
    </message>
    <message>
        <source>The program would unpack to %1 MB in %2 files, more than an upgrade program holds (%3 MB, %4 files): it was not unpacked.</source>
        <translation>程序解压后将有 %1 MB、%2 个文件，超过升级程序的上限（%3 MB、%4 个文件）：未解压。</translation>
    </message>
    <message>
        <source>The program would unpack to %1 MB, but only %2 MB are free: it was not unpacked.</source>
        <translation>程序解压后将有 %1 MB，但仅剩 %2 MB 可用空间：未解压。</translation>
    </message>
    <message>
        <source>%1 is a symbolic link or no folder: the program was not unpacked and nothing there was deleted. Remove it and press Upgrade again.</source>
        <translation>%1 是符号链接或不是文件夹：程序未解压，其中内容未被删除。请删除它后再次点击升级。</translation>
    </message>
    <message>
        <source>Serial number holds a comma or control character: OEMID not written</source>
        <translation>序列号含有逗号或控制字符：未写入OEMID</translation>
    </message>
    <message>
        <source>MAC holds a comma or control character: OEMID not written</source>
        <translation>MAC地址含有逗号或控制字符：未写入OEMID</translation>
    </message>
    <message>
        <source>OEMID holds a comma or control character: not written</source>
        <translation>OEMID含有逗号或控制字符：未写入</translation>
    </message>
    <message>
        <source>No factory-record server is configured: set Host in section [Upload] of Config.ini</source>
        <translation>未配置工厂记录服务器：请在Config.ini的[Upload]节中设置Host</translation>
    </message>
    <message>
        <source>The program&apos;s description (InstallDesc) could not be read: %1</source>
        <translation>无法读取程序的描述文件（InstallDesc）：%1</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>Already on %1; skipped</source>
        <translation>已是 %1；已跳过</translation>
    </message>
    <message>
        <source>%1 (try %2 of %3 in %4 s)</source>
        <translation>%1（%4 秒后第 %2/%3 次尝试）</translation>
    </message>
    <message>
        <source>%1 (stopping: waiting for the flashing to end)</source>
        <translation>%1（正在停止：等待烧写结束）</translation>
    </message>
    <message>
        <source>The configuration file %1 does not exist</source>
        <translation>配置文件 %1 不存在</translation>
    </message>
    <message>
        <source>No program for hardware %1</source>
        <translation>没有适用于硬件 %1 的程序</translation>
    </message>
    <message>
        <source>%1 names no Hardware in its InstallDesc: with more than one program each must name its own</source>
        <translation>%1 的 InstallDesc 未注明 Hardware：使用多个程序时，每个程序都必须注明自己的硬件</translation>
    </message>
    <message>
        <source>%1 and %2 are both for hardware %3: give one program per hardware</source>
        <translation>%1 和 %2 都用于硬件 %3：每种硬件只能指定一个程序</translation>
    </message>
</context>
<context>
    <name>Verification</name>
    <message>
        <source>came back with the old version</source>
        <translation>重启后仍为旧版本</translation>
    </message>
    <message>
        <source>did not come back after the upgrade</source>
        <translation>升级后未重新上线</translation>
    </message>
    <message>
        <source>Verified: %1</source>
        <translation>已验证：%1</translation>
    </message>
    <message>
        <source>%1 (not verified: the run was stopped)</source>
        <translation>%1（未验证：运行已停止）</translation>
    </message>
</context>
<context>
    <name>WorkFolder</name>
    <message>
        <source>%1 is a symbolic link: the program&apos;s working folders must be real folders</source>
        <translation>%1 是符号链接：程序的工作文件夹必须是真实的文件夹</translation>
    </message>
    <message>
        <source>%1 is no folder</source>
        <translation>%1 不是文件夹</translation>
    </message>
    <message>
        <source>cannot remove %1: %2</source>
        <translation>无法删除 %1：%2</translation>
    </message>
    <message>
        <source>cannot use %1: %2</source>
        <translation>无法使用 %1：%2</translation>
    </message>
    <message>
        <source>%1 is nested too deeply</source>
        <translation>%1 的嵌套层级过深</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation>无法创建 %1：%2</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
</context>
</TS>
